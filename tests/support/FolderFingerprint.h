#pragma once

// What a folder holds, down to the byte, for tests that must leave a folder exactly as it was.

#include <string>

namespace testsupport {

/// One line per entry under the folder, the folder itself included, in name order: its kind,
/// permissions, size, modification time in nanoseconds, and a hash of a file's bytes or a link's
/// target. Equal fingerprints mean nothing was created, removed, renamed, written or touched.
std::string folderFingerprint(const std::string& folder);

}  // namespace testsupport
