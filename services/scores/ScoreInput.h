#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace scores {

/// Device identifiers: 1 to 64 of A-Z a-z 0-9 . _ : - (the game's are 32 hexadecimal digits).
constexpr std::size_t kMaxDeviceLength = 64;
/// Scores above this are refused: no balance reaches it in play, and every whole number below it is
/// exact in a double.
constexpr double kMaxScore = 1e15;

/// A score post that passed every check.
struct ScorePost {
    std::string app;
    std::string device;
    double score = 0;
};

/// Why a request is refused: the HTTP status and a one-line reason for the client.
struct Refusal {
    int status = 400;
    std::string reason;
};

/// Whether the device identifier is one the service stores; the reason otherwise.
std::optional<Refusal> checkDevice(std::string_view device);
/// The score as a number when it is decimal, finite, not negative and at most kMaxScore.
std::optional<double> parseScore(std::string_view text, Refusal& refusal);
/// Whether `app` is one of the applications the service keeps a leaderboard for.
std::optional<Refusal> checkApp(const std::string& app, const std::set<std::string>& apps);

/// Reads the form body the game posts: exactly status=postScore, deviceID, score and appName, each
/// once, percent-decoded. Anything else is refused with its reason.
std::optional<ScorePost> readScorePost(const std::string& body, const std::set<std::string>& apps,
                                       Refusal& refusal);

}  // namespace scores
