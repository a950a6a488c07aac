/*
 * Finds files by name along a list of search paths and reads them whole, as raw text or as
 * property lists parsed into maps. A read goes through lookup, a size-capped load and, for
 * property lists, a cache keyed by the file's text; the public readers log a failure as well as
 * reporting it. Search paths and the resource root are stored with a trailing slash, so full paths
 * are built by plain joining.
 */
#include "engine/base/FileUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/base/TextKeyedCache.h"

namespace engine {
namespace {

constexpr std::size_t kMaxFileSize = 64u << 20;

std::string withSlash(std::string path) {
    if (path.empty()) return "./";
    if (path.back() != '/') path += '/';
    return path;
}

bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string workingDirectory() {
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "./";
    // getcwd ends the path with a zero byte inside the larger buffer; cut there, or the padding
    // would become part of the paths built from it.
    buffer.resize(std::strlen(buffer.c_str()));
    return withSlash(buffer);
}

std::string tooLarge(std::size_t limit) {
    return "larger than " + std::to_string(limit >> 20) + " MiB, refused";
}

// Reads at most limit bytes; the message lacks the file name, the caller adds it.
Result<std::string> readWholeFile(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps the open from waiting when the path is a pipe with no writer; the check
    // below then refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Result<std::string>::failure(std::string("cannot open (") + std::strerror(errno) + ")");
    struct stat info {};
    // Checked on the open descriptor, not the path, so the answer is about the file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Result<std::string>::failure("not a regular file");
    }
    if (static_cast<uint64_t>(info.st_size) > limit) {
        ::close(fd);
        return Result<std::string>::failure(tooLarge(limit));
    }
    std::string content;
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    // The file may grow while it is read; stop one byte past the limit to notice.
    for (;;) {
        // The buffer is full, so it grows to find out whether more follows. A 100-byte file fills
        // 100 bytes, grows to 4096, reads 0 and is cut back to 100 at the end; a file that reports
        // size 0 starts at 4096 in the same way.
        if (filled == content.size()) {
            if (content.size() > limit) break;
            content.resize(std::min(limit + 1, std::max<std::size_t>(content.size() * 2, 4096)));
        }
        ssize_t got = ::read(fd, content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return Result<std::string>::failure(std::string("read failed (") + std::strerror(error) + ")");
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (filled > limit) return Result<std::string>::failure(tooLarge(limit));
    content.resize(filled);
    return Result<std::string>::success(std::move(content));
}

Result<std::string> readFound(const FileUtils& files, const std::string& filename, std::size_t limit) {
    std::string path = files.fullPathForFilename(filename);
    if (path.empty()) {
        return Result<std::string>::failure(
            filename + (isAbsolute(filename) ? ": not found" : ": not found along the search paths"));
    }
    Result<std::string> content = readWholeFile(path, limit);
    if (!content) return Result<std::string>::failure(filename + ": " + content.error());
    return content;
}

// Property lists parsed, by their whole text: machine and sheet files are read again at every visit
// of a machine, and parsing one costs about twice copying what it holds.
TextKeyedCache<VariantMap>& parsedPropertyLists() {
    static auto* lists = new TextKeyedCache<VariantMap>(32, 16u << 20);  // lives until the program ends
    return *lists;
}

}  // namespace

FileUtils& FileUtils::getInstance() {
    static FileUtils instance;
    return instance;
}

FileUtils::FileUtils() : resourceRoot_(workingDirectory()) {}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths_.clear();
    for (const std::string& path : paths) addSearchPath(path);
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string normalized = withSlash(path);
    // A path already listed keeps its place, even when front asks for the first one. The text is
    // compared after the slash is added, so res and res/ are the same entry.
    if (std::find(searchPaths_.begin(), searchPaths_.end(), normalized) != searchPaths_.end()) return;
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), std::move(normalized));
    } else {
        searchPaths_.push_back(std::move(normalized));
    }
}

void FileUtils::setResourceRoot(const std::string& root) {
    resourceRoot_ = root.empty() ? workingDirectory() : withSlash(root);
}

// Tries the search paths in order, then the resource root itself; the first regular file wins.
// With root /game/ and search path res/, a.plist is looked for at /game/res/a.plist and then at
// /game/a.plist. An absolute name skips the search, and an empty result means nothing was found.
std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return {};
    if (isAbsolute(filename)) return isRegularFile(filename) ? filename : std::string();
    for (const std::string& searchPath : searchPaths_) {
        std::string candidate = (isAbsolute(searchPath) ? searchPath : resourceRoot_ + searchPath) + filename;
        if (isRegularFile(candidate)) return candidate;
    }
    std::string candidate = resourceRoot_ + filename;
    return isRegularFile(candidate) ? candidate : std::string();
}

bool FileUtils::isFileExist(const std::string& filename) const {
    return !fullPathForFilename(filename).empty();
}

Result<std::string> FileUtils::readFile(const std::string& filename) const {
    Result<std::string> content = readFound(*this, filename, kMaxFileSize);
    if (!content) log("%s", content.error().c_str());
    return content;
}

// The file is read at each call and its text is the cache key, so a changed file is parsed anew
// without a step to drop the old entry. Texts that fail to parse, or whose root is no dictionary,
// are not kept.
Result<VariantMap> FileUtils::readValueMap(const std::string& filename) const {
    auto fail = [&](std::string message) {
        log("%s", message.c_str());
        return Result<VariantMap>::failure(std::move(message));
    };
    // Parsing costs many times the file's size in memory, so a property list has a lower cap.
    Result<std::string> content = readFound(*this, filename, kMaxPropertyListFileBytes);
    if (!content) return fail(content.error());
    // Each caller gets a copy of its own to change.
    if (std::shared_ptr<const VariantMap> known = parsedPropertyLists().find(content.value()))
        return Result<VariantMap>::success(VariantMap(*known));
    Result<Variant> parsed = parsePropertyList(content.value());
    if (!parsed) return fail(filename + ": " + parsed.error());
    if (parsed.value().getType() != Variant::Type::Map) {
        std::string kind = Variant::typeName(parsed.value().getType());
        const char* article = std::strchr("aeiou", kind.front()) ? "an " : "a ";
        return fail(filename + ": root is " + article + kind + ", expected a dictionary");
    }
    return Result<VariantMap>::success(
        VariantMap(*parsedPropertyLists().keep(content.value(), std::move(parsed.value().asMap()))));
}

// Failure gives an empty map, which the caller cannot tell from an empty dictionary; the reason is
// already in the log.
VariantMap FileUtils::getValueMapFromFile(const std::string& filename) const {
    Result<VariantMap> map = readValueMap(filename);
    if (!map) return {};
    return std::move(map).value();
}

}  // namespace engine
