#pragma once

#include <string>
#include <vector>

#include "engine/base/Result.h"
#include "engine/base/Variant.h"

namespace engine {

/// Finds resource files through an ordered list of search paths and reads them.
///
/// A relative name is tried under each search path in order (relative search paths start from
/// the resource root), then under the resource root itself; the first regular file wins. The
/// working directory is not tried on its own, so a game started from another folder cannot pick
/// up stray files there. An absolute name is checked as is. Files over 64 MiB are refused, property
/// lists over 8 MiB (kMaxPropertyListFileBytes), before any of their bytes are read.
class FileUtils {
public:
    /// The process-wide instance.
    static FileUtils& getInstance();

    /// Replaces the search paths; relative paths are taken from the resource root.
    void setSearchPaths(const std::vector<std::string>& paths);
    /// Appends one search path (or puts it first when front is true); one already present is not added again.
    void addSearchPath(const std::string& path, bool front = false);
    /// The search paths as set, each ending in "/" (an empty one is kept as "./", the resource root).
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }
    /// Sets the folder that relative search paths start from (default: the working directory at start-up).
    void setResourceRoot(const std::string& root);
    /// The folder that relative search paths start from, ending in "/".
    const std::string& getResourceRoot() const { return resourceRoot_; }

    /// Full path of the first existing match of a name along the search paths (an absolute name is checked as
    /// is); empty when none exists.
    std::string fullPathForFilename(const std::string& filename) const;
    /// Whether a name resolves to an existing regular file.
    bool isFileExist(const std::string& filename) const;
    /// Whole content of a file found through the search paths, or why it could not be read.
    Result<std::string> readFile(const std::string& filename) const;
    /// Reads a property list whose root is a dictionary; the failure names the file and the fault.
    Result<VariantMap> readValueMap(const std::string& filename) const;
    /// Like readValueMap, but an empty map on failure (after logging the reason).
    VariantMap getValueMapFromFile(const std::string& filename) const;

private:
    FileUtils();
    std::vector<std::string> searchPaths_;
    std::string resourceRoot_;
};

}  // namespace engine
