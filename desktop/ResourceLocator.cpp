/*
 * Finds the folder with the game's resources on disk. findResources takes a requested folder or
 * fails with it, without falling back to another; with no request it derives candidates from the
 * place of the running program and returns the first that holds "Graphics".
 */
#include "ResourceLocator.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

std::string windowIconFile(const std::string& resources) {
    return resources + "/vantorelle.png";
}

#ifndef VANTORELLE_INSTALL_DATADIR
#define VANTORELLE_INSTALL_DATADIR "share"
#endif

namespace {

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    // Resolves links and ".." steps; a path that cannot be resolved is returned as it came.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool holdsResources(const std::string& folder) {
    return isFolder(folder + "/Graphics");
}

}  // namespace

std::string programFolder() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return {};
    std::string exe(path, static_cast<std::size_t>(length));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

engine::Result<std::string> findResources(const std::string& requested) {
    using R = engine::Result<std::string>;
    if (!requested.empty()) {
        if (!isFolder(requested)) return R::failure("--resources " + requested + ": no such folder");
        if (!holdsResources(requested))
            return R::failure("--resources " + requested + ": no Graphics folder in it");
        return R::success(canonical(requested));
    }
    const std::string program = programFolder();
    std::vector<std::string> tried;
    if (!program.empty()) {
        // Order matters: the build tree's folder wins over an installed one.
        tried.push_back(program + "/../Resources");
        const std::string datadir = VANTORELLE_INSTALL_DATADIR;
        // An absolute data folder is used as it stands. A relative one starts beside the program's
        // folder: "share" for /opt/game/bin gives /opt/game/bin/../share/vantorelle.
        tried.push_back(datadir.front() == '/' ? datadir + "/vantorelle"
                                               : program + "/../" + datadir + "/vantorelle");
    }
    for (const std::string& folder : tried) {
        if (holdsResources(folder)) return R::success(canonical(folder));
    }
    std::string list;
    for (const std::string& folder : tried) list += (list.empty() ? "" : ", ") + folder;
    return R::failure("no game resources found (tried " + (list.empty() ? std::string("nothing") : list) +
                      "); use --resources DIR");
}
