/*
 * Opens libcurl at run time, fills a table of function pointers from it and runs its global
 * start-up. The outcome, good or bad, is built once inside loadCurl() and kept, so a failed load
 * is not tried again and later callers get the same reason.
 */
#include "CurlLibrary.h"

#include <dlfcn.h>

namespace engine {
namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// Fills one function; false (with the name in *missing) when the library lacks it.
template <typename Function>
bool find(void* library, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && missing.empty()) missing = name;
    return function != nullptr;
}

struct Loaded {
    CurlLibrary library{};
    bool ok = false;
    std::string failure;
};

Loaded load() {
    Loaded loaded;
    // The handle is not closed on any path, since the pointers in the table are valid only while
    // the library stays loaded.
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        loaded.failure = std::string("cannot load ") + kLibrary + ": " + (why ? why : "unknown reason");
        return loaded;
    }
    std::string missing;
    CurlLibrary& l = loaded.library;
    bool all = find(handle, "curl_global_init", l.global_init, missing);
    // &= does not short-circuit, so the lookups go on after a failure; missing keeps the first
    // name that failed.
    all &= find(handle, "curl_easy_init", l.easy_init, missing);
    all &= find(handle, "curl_easy_setopt", l.easy_setopt, missing);
    all &= find(handle, "curl_easy_perform", l.easy_perform, missing);
    all &= find(handle, "curl_easy_getinfo", l.easy_getinfo, missing);
    all &= find(handle, "curl_easy_strerror", l.easy_strerror, missing);
    all &= find(handle, "curl_easy_cleanup", l.easy_cleanup, missing);
    if (!all) {
        loaded.failure = std::string(kLibrary) + " lacks " + missing;
        return loaded;
    }
    // Has to follow the check above, because both calls here go through pointers that may be null
    // until then.
    if (CURLcode code = l.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        loaded.failure = std::string(kLibrary) + " would not start: " + l.easy_strerror(code);
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

}  // namespace

const CurlLibrary* loadCurl(std::string* error) {
    static const Loaded loaded = load();  // once, whichever thread asks first
    if (loaded.ok) return &loaded.library;
    if (error) *error = loaded.failure;
    return nullptr;
}

}  // namespace engine
