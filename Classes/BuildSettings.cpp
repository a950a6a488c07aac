/*
 * Resolves the program's configurable addresses and the banner identifier. Each getter prefers a
 * non-empty environment variable over the default compiled in, and the build stops if a default is
 * undefined. The two addresses also lose their trailing slashes, so callers can append a path that
 * starts with one.
 */
#include "BuildSettings.h"

#include <cstdlib>

#ifndef VANTORELLE_SCORE_SERVER_DEFAULT
#error "VANTORELLE_SCORE_SERVER_DEFAULT must be defined by the build"
#endif
#ifndef VANTORELLE_LEADERBOARD_HOST_DEFAULT
#error "VANTORELLE_LEADERBOARD_HOST_DEFAULT must be defined by the build"
#endif
#ifndef VANTORELLE_BANNER_AD_UNIT_DEFAULT
#error "VANTORELLE_BANNER_AD_UNIT_DEFAULT must be defined by the build"
#endif

namespace {

std::string settingFromEnvironment(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset: an empty address would only produce broken requests.
    return value != nullptr && value[0] != '\0' ? std::string(value) : std::string(fallback);
}

// Works on its own copy: "host/a//" becomes "host/a", and a text of slashes alone becomes empty.
std::string withoutTrailingSlashes(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

}  // namespace

namespace BuildSettings {

std::string scoreServerBase() {
    return withoutTrailingSlashes(
        settingFromEnvironment("VANTORELLE_SCORE_SERVER", VANTORELLE_SCORE_SERVER_DEFAULT));
}

std::string leaderboardHostBase() {
    return withoutTrailingSlashes(
        settingFromEnvironment("VANTORELLE_LEADERBOARD_HOST", VANTORELLE_LEADERBOARD_HOST_DEFAULT));
}

// Returned exactly as set, since this is an identifier and not an address to join paths to.
std::string bannerAdUnitId() {
    return settingFromEnvironment("VANTORELLE_BANNER_AD_UNIT", VANTORELLE_BANNER_AD_UNIT_DEFAULT);
}

}  // namespace BuildSettings
