#pragma once

#include <string>

#include "engine/base/Result.h"

/// The desktop's stand-in for a phone's device identifier: 32 random hexadecimal digits, made once
/// and kept in a file of the data folder so the player keeps one identity across restarts.
class DeviceId {
public:
    /// Name of the file in the data folder.
    static constexpr const char* kFileName = "device-id";

    /// The identifier kept in the folder, made and stored first when there is none (or the file
    /// holds something else). Two processes starting together agree on one identifier. The failure
    /// says why it could not be stored; the caller may still use a fresh identifier for the run.
    static engine::Result<std::string> loadOrCreate(const std::string& directory);
    /// A fresh identifier from the system's random source.
    static std::string generate();
    /// Whether the text is an identifier as made here.
    static bool isValid(const std::string& text);
};
