#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scores {

/// A row of the page: its rank, the name shown and the credits.
struct PageRow {
    int64_t rank = 0;
    std::string name;
    double score = 0;
    bool own = false;
};

/// What the page shows: the best rows (the player's among them when it is in the top) and the
/// player's own row.
struct PageContent {
    std::string app;
    std::vector<PageRow> rows;
    PageRow player;
};

/// The credits as the game shows them: rounded to a whole number, thousands separated by commas.
std::string formatCredits(double credits);
/// Text made safe for HTML text and quoted attribute values.
std::string escapeHtml(const std::string& text);
/// The name shown for another player: a short tag derived from the identifier, which the page never
/// shows (knowing it is all it takes to post for that device).
std::string playerTag(const std::string& device);

/// The leaderboard page: no script, no external resource, only the service's own stylesheet.
std::string renderLeaderboardPage(const PageContent& content);
/// The page's stylesheet, served at kStylesheetPath.
const std::string& leaderboardStylesheet();
constexpr char kStylesheetPath[] = "/leaderboards/page.css";

}  // namespace scores
