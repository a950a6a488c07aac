/*
 * Builds a settings store with known contents and lists ways to damage it, each paired with a
 * health state. writePlayedStore() has to run on the folder before an attack does, since several
 * attacks read, cut or chmod the file it leaves.
 */
#include "support/StoreAttacks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "SettingsKeys.h"
#include "support/Command.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using State = engine::SettingsStore::Health::State;

// Mode "wb" empties the file first, so shorter bytes leave no old tail. A failed assertion returns
// from this helper alone; its caller goes on.
void writeBytes(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::string storeOf(const std::string& data) {
    return data + "/settings.sqlite";
}

}  // namespace

void writePlayedStore(const std::string& folder) {
    auto opened = engine::SettingsStore::open(storeOf(folder));
    ASSERT_TRUE(opened) << opened.error();
    engine::SettingsStore& store = *opened.value();
    // The player's own rows first, so they sit on the first pages; the padding fills the rest.
    store.setStringForKey(SettingsKeys::CreditString, "49544.000000");
    store.setDoubleForKey(SettingsKeys::TotalSpins, kPlayedSpins);
    // The meters agree with the credit above, 1000 - 5120 + 53664 = 49544, so change them
    // together.
    store.setDoubleForKey(SettingsKeys::MeterOpening, 1000);
    store.setDoubleForKey(SettingsKeys::MeterBets, 5120);
    store.setDoubleForKey(SettingsKeys::MeterPays, 53664);
    // Keys and values come to 84,290 bytes, past the 81,920 the corrupt page attack asks for.
    for (int i = 0; i < 400; ++i)
        store.setStringForKey("padding " + std::to_string(i), std::string(200, 'p'));
}

std::vector<StoreAttack> storeAttacks() {
    auto scribble = [](const std::string& data) {
        std::string bytes = readFile(storeOf(data));
        ASSERT_GT(bytes.size(), 20u * 4096);
        // Overwrites bytes 49152 to 53247; the file's length and its first twelve 4096-byte blocks
        // stay as they were.
        for (std::size_t i = 12 * 4096; i < 13 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
        writeBytes(storeOf(data), bytes);
    };
    // The returned lambda keeps the pointer, not a copy of the text, so pass a string literal.
    auto chmodTo = [](const char* inside, mode_t mode) {
        return
            [inside, mode](const std::string& data) { ASSERT_EQ(::chmod((data + inside).c_str(), mode), 0); };
    };
    // Damaged contents go with Recovered; a path or permission in the way goes with InMemory.
    return {
        {"the folder is a file",
         [](const std::string& data) {
             fs::remove_all(data);
             writeBytes(data, "someone's notes");
         },
         State::InMemory, false},
        {"the store is a folder",
         [](const std::string& data) {
             fs::remove(storeOf(data));
             // The inner folder keeps this one from being empty, so a plain remove of it fails.
             fs::create_directories(storeOf(data) + "/inside");
         },
         State::InMemory, false},
        {"a zero-byte store", [](const std::string& data) { writeBytes(storeOf(data), ""); },
         State::Recovered, false},
        {"a store cut short",
         [](const std::string& data) {
             const std::string bytes = readFile(storeOf(data));
             writeBytes(storeOf(data), bytes.substr(0, bytes.size() / 2));
         },
         State::Recovered, true},
        {"a corrupt page in the middle", scribble, State::Recovered, true},
        {"a read-only folder", chmodTo("", 0500), State::InMemory, true, true, chmodTo("", 0700)},
        {"a store it may not read", chmodTo("/settings.sqlite", 0), State::InMemory, false, true,
         chmodTo("/settings.sqlite", 0600)},
    };
}

}  // namespace testsupport
