#pragma once

// What the built resource root holds, and what the game asks of it, for the asset tests.

#include <string>
#include <vector>

#include "engine/base/Variant.h"

namespace assettest {

inline const char* const kBuckets[] = {"sd", "hd", "hdr"};
inline const double kBucketScales[] = {0.5, 1.0, 2.0};
inline const char* const kMachines[] = {"Delux", "SuperSpin", "Flery", "TenGrand", "TripleHundred"};

/// The resource root the build fills.
std::string resources();
/// Path of a bucket's texture directory.
std::string bucketDir(const std::string& bucket);
/// Reads a property list file into a map; fails the calling test (and returns empty) when it cannot.
engine::VariantMap readPlist(const std::string& path);
/// The even, non-zero symbol ids a machine file names ("SlotItems" keys and "ReelMap" entries).
std::vector<int> symbolIds(const std::string& machinePrefix);
/// The "sound" names of a machine file's symbols.
std::vector<std::string> symbolSounds(const std::string& machinePrefix);
/// Every sheet index (.plist with "frames") in a bucket directory, by file name.
std::vector<std::string> sheetIndexes(const std::string& bucket);
/// Runs a shell command and returns its exit status and standard output.
int runCommand(const std::string& command, std::string& output);

}  // namespace assettest
