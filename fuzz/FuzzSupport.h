#pragma once

// Shared set-up of the fuzz harnesses: a private folder first on the search paths, quiet logging
// (a refusal logs a line per input, which would swamp the fuzzer's output), and the fault report
// that turns a broken property into a crash the fuzzer keeps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzsupport {

/// The harness's folder, created on first use, first on the search paths, removed at exit.
const std::string& folder();
/// Writes bytes to a name inside the folder (folders on the way are created).
void writeFile(const std::string& name, std::string_view bytes);
/// Sends log lines nowhere unless VANTORELLE_FUZZ_VERBOSE is set.
void quietLog();
/// The first 33 bytes of a PNG of that size: enough for the picture-size reader.
std::string pngHeader(uint32_t width, uint32_t height);
/// Adds the built resources (VANTORELLE_FUZZ_RESOURCES) to the search paths as the game does, when set.
void addGameResources();
/// Reports a broken property with the input's size and aborts, so the fuzzer saves the input.
[[noreturn]] void fault(const char* what, std::size_t size);

}  // namespace fuzzsupport

// The entry points libFuzzer calls, declared once for every harness.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
