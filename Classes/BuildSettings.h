#pragma once

#include <string>

/// Addresses and identifiers fixed at build time; each can be overridden by an environment
/// variable when the program runs (read at every call, so tests can point them elsewhere).
namespace BuildSettings {

/// Base address of the score server ($VANTORELLE_SCORE_SERVER, else the build default), without a trailing
/// "/".
std::string scoreServerBase();
/// Base address of the leaderboard pages ($VANTORELLE_LEADERBOARD_HOST, else the build default), without a
/// trailing "/".
std::string leaderboardHostBase();
/// Banner ad-unit identifier ($VANTORELLE_BANNER_AD_UNIT, else the build default).
std::string bannerAdUnitId();

}  // namespace BuildSettings
