#pragma once

// Internal to the HTTP client: libcurl's functions, loaded when the first request is sent instead
// of with the program. libcurl and the TLS, Kerberos and LDAP libraries it pulls in cost the
// start-up about 9 ms of loading and linking before the first frame.

#include <curl/curl.h>

#include <string>

namespace engine {

/// The functions of libcurl the HTTP client calls.
struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_easy_cleanup) easy_cleanup;
};

/// The library, loaded and globally initialised on first use and kept; null when it cannot be
/// (why in *error). Safe to call from any thread.
const CurlLibrary* loadCurl(std::string* error);

}  // namespace engine
