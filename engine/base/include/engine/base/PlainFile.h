#pragma once

#include <string>

#include "engine/base/Result.h"

namespace engine {

/// Why a path cannot be one of our plain files (it is a symbolic link, a folder or another kind
/// of file, or it cannot be looked at), as a phrase to follow its name; empty when it is a plain
/// file or absent.
std::string plainFileProblem(const std::string& path);

/// Creates every missing folder of the path with owner-only access; empty on success, else one
/// line naming the folder that cannot be made.
std::string makeFolders(const std::string& folder);

/// The path with its folder made absolute and free of symbolic links, so that a library reads it
/// as a file name and nothing else (a name beginning with "file:" stays a file name). Fails when
/// the folder cannot be resolved.
Result<std::string> absoluteFileName(const std::string& path);

/// The whole content of a plain file, opened without following a symbolic link. Fails with a
/// reason such as "is a folder" or "cannot be read (Permission denied)".
Result<std::string> readPlainFile(const std::string& path);

/// Writes bytes into a new owner-only file; fails when the name is taken.
Status writeNewFile(const std::string& path, const std::string& bytes);

/// A new owner-only folder under $TMPDIR (or /tmp) whose name starts with the prefix.
Result<std::string> makeScratchFolder(const std::string& prefix);

/// Removes the plain files directly inside a folder, then the folder.
void removeScratchFolder(const std::string& folder);

/// The folder part of a path ("" for a bare name, "/" for a name at the root).
std::string parentFolder(const std::string& path);

}  // namespace engine
