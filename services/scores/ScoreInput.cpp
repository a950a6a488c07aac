/*
 * Turns request text into checked values or into a status and reason for the client. A posted form
 * is decoded, its field names and counts are checked, and then the application, device and score
 * go through the same checks the page address uses. The functions share no state; where a refusal
 * is an output argument, it is written when the result is empty.
 */
#include "ScoreInput.h"

#include <httplib.h>

#include <charconv>
#include <cmath>

namespace scores {
namespace {

bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == ':' || c == '-';
}

}  // namespace

std::optional<Refusal> checkDevice(std::string_view device) {
    if (device.empty()) return Refusal{400, "deviceID is empty"};
    if (device.size() > kMaxDeviceLength)
        return Refusal{400, "deviceID is longer than " + std::to_string(kMaxDeviceLength) + " characters"};
    for (char c : device)
        if (!isIdentifierChar(c)) return Refusal{400, "deviceID may hold only A-Z a-z 0-9 . _ : -"};
    return std::nullopt;
}

std::optional<double> parseScore(std::string_view text, Refusal& refusal) {
    // Plain decimal only: no sign but '-', no exponent, no "inf" or "nan", nothing after the number.
    bool digits = false;
    // This scan comes first because from_chars by itself accepts exponents, "inf" and "nan". It
    // lets a second dot pass: "1.2.3" is refused below, where parsing stops before the end of the
    // text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (!(c == '.' || (c == '-' && i == 0))) {
            refusal = {400, "score is not a decimal number"};
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (digits && error == std::errc::result_out_of_range) {
        refusal = {400, "score is larger than 1000000000000000"};
        return std::nullopt;
    }
    if (!digits || error != std::errc() || end != text.data() + text.size()) {
        refusal = {400, "score is not a decimal number"};
        return std::nullopt;
    }
    if (!std::isfinite(value) || value > kMaxScore) {
        // The limit is written out in this text, so it has to be changed together with kMaxScore.
        refusal = {400, "score is larger than 1000000000000000"};
        return std::nullopt;
    }
    if (value < 0) {
        refusal = {400, "score is negative"};
        return std::nullopt;
    }
    // Negative zero compares equal to 0 and passes the sign check, so it is replaced here.
    return value == 0 ? 0.0 : value;  // "-0" is stored as 0
}

std::optional<Refusal> checkApp(const std::string& app, const std::set<std::string>& apps) {
    if (apps.count(app) == 0) return Refusal{404, "unknown application"};
    return std::nullopt;
}

std::optional<ScorePost> readScorePost(const std::string& body, const std::set<std::string>& apps,
                                       Refusal& refusal) {
    // A multimap, so a name can hold several values and be counted below.
    httplib::Params fields;
    httplib::detail::parse_query_text(body, fields);
    static const char* const kFields[] = {"status", "deviceID", "score", "appName"};
    for (const auto& [name, value] : fields) {
        bool known = false;
        for (const char* field : kFields) known = known || name == field;
        if (!known) {
            // The name comes from the client, so at most 32 bytes of it go into the answer.
            refusal = {400, "unknown field " + name.substr(0, 32)};
            return std::nullopt;
        }
    }
    // After this loop each of the four fields is present once, which is what makes the unchecked
    // find() results below valid.
    for (const char* field : kFields) {
        const std::size_t count = fields.count(field);
        if (count != 1) {
            refusal = {400, std::string(count == 0 ? "missing field " : "repeated field ") + field};
            return std::nullopt;
        }
    }
    if (fields.find("status")->second != "postScore") {
        refusal = {400, "status must be postScore"};
        return std::nullopt;
    }
    ScorePost post;
    post.app = fields.find("appName")->second;
    post.device = fields.find("deviceID")->second;
    if (auto refused = checkApp(post.app, apps)) {
        refusal = *refused;
        return std::nullopt;
    }
    if (auto refused = checkDevice(post.device)) {
        refusal = *refused;
        return std::nullopt;
    }
    auto score = parseScore(fields.find("score")->second, refusal);
    if (!score) return std::nullopt;
    post.score = *score;
    return post;
}

}  // namespace scores
