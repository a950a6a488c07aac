// The game's own score post against the real vantorelle-scores, then the page the game opens,
// rendered by headless Chromium with the player's row highlighted.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "RulesFixture.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/base/HttpClient.h"
#include "engine/base/MainThreadQueue.h"
#include "support/Command.h"
#include "support/ScoresProcess.h"

namespace {

// The highlight of the player's row in the page's stylesheet (#ffd34d).
constexpr unsigned char kHighlight[3] = {0xff, 0xd3, 0x4d};

// Gives the first of the two paths that exists, or an empty string, which the test reports as
// Chromium not being installed.
std::string chromiumPath() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (std::filesystem::exists(path)) return path;
    return {};
}

// Rows of the screenshot (top to bottom) that are mostly the highlight colour.
std::vector<int> highlightedRows(const std::string& png) {
    int width = 0, height = 0, channels = 0;
    // The last argument asks for three channels whatever the file holds, so the 3-byte step below
    // is right even for a PNG with alpha; channels only receives the file's own count.
    unsigned char* pixels = stbi_load(png.c_str(), &width, &height, &channels, 3);
    std::vector<int> rows;
    // An unreadable image gives no rows, which the caller's check for an empty list turns into a
    // failure.
    if (pixels == nullptr) return rows;
    for (int y = 0; y < height; ++y) {
        int matching = 0;
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pixels + 3 * (y * width + x);
            if (std::abs(p[0] - kHighlight[0]) < 8 && std::abs(p[1] - kHighlight[1]) < 8 &&
                std::abs(p[2] - kHighlight[2]) < 8)
                ++matching;
        }
        // A third of the width is enough because the row's text covers part of the highlight. In
        // an image 408 pixels wide, a row needs at least 137 matching pixels.
        if (matching > width / 3) rows.push_back(y);
    }
    stbi_image_free(pixels);
    return rows;
}

class LeaderboardServiceTest : public RulesTest {
protected:
    // The variables point at a service that stops with the test, so a later test in the same
    // process must not inherit them.
    void TearDown() override {
        ::unsetenv("VANTORELLE_SCORE_SERVER");
        ::unsetenv("VANTORELLE_LEADERBOARD_HOST");
        RulesTest::TearDown();
    }
};

TEST_F(LeaderboardServiceTest, TheGamesPostIsStoredAndItsPageHighlightsThePlayer) {
    // Scores go in the test's own directory, so the ranks below depend only on the posts made
    // here.
    testsupport::ScoresProcess service(dir_.path(), {"--data-dir", dir_.file("scores")});
    ASSERT_TRUE(service.listening()) << service.errors();
    ::setenv("VANTORELLE_SCORE_SERVER", service.base().c_str(), 1);
    ::setenv("VANTORELLE_LEADERBOARD_HOST", service.base().c_str(), 1);

    // Other players, some above and some below.
    httplib::Client client("127.0.0.1", service.port());
    // Scores run from 0 to 11,000, so the player's 7,654,321 beats all twelve.
    for (int i = 0; i < 12; ++i) {
        const std::string body = "status=postScore&deviceID=other-" + std::to_string(i) +
                                 "&score=" + std::to_string(1000 * i) + "&appName=vantorelle";
        auto answer = client.Post("/android/scoreToDBNew.php", body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
    }

    const std::string device = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    UserData::getInstance()->setMyDeviceUDID(device);
    UserData::getInstance()->updateMyCredit(7654321);
    const double credit = UserData::getInstance()->getMyCredit();
    bool answered = false;
    SlotsDataManager::sharedManager()->postScore(credit, [&answered](bool reached) { answered = reached; });
    // The request runs in the background: waiting lets it finish, and draining the main-thread
    // queue then runs the callback that sets answered. Checking before the drain could still find
    // false.
    ASSERT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_TRUE(answered);
    EXPECT_NE(service.accessLog().find("\"POST /android/scoreToDBNew.php\" 200"), std::string::npos)
        << service.accessLog();
    // Entries come highest first, so a limit of one is enough to show that the player's score was
    // stored and leads.
    auto list = client.Get("/api/leaderboard?app=vantorelle&limit=1");
    ASSERT_TRUE(list);
    const nlohmann::json first = nlohmann::json::parse(list->body)["entries"][0];
    EXPECT_EQ(first["score"], 7654321.0) << "the game's score is the best stored";

    // A second player beyond the first, so the page has the player at rank 2.
    ASSERT_EQ(client
                  .Post("/android/scoreToDBNew.php",
                        "status=postScore&deviceID=leader&score=99999999&appName=vantorelle",
                        "application/x-www-form-urlencoded")
                  ->status,
              200);
    const std::string url = SlotsDataManager::sharedManager()->getLeaderboardUrl(credit);
    ASSERT_EQ(url.rfind(service.base() + "/leaderboards/showList/vantorelle/", 0), 0u) << url;

    const std::string chromium = chromiumPath();
    ASSERT_FALSE(chromium.empty()) << "chromium is not installed (scripts/install-deps.sh installs it)";
    // Shared by both browser runs below. The profile directory lies in the test's own folder, so
    // the user's browser profile is left alone.
    const std::vector<std::string> headless = {"--headless", "--no-sandbox", "--disable-gpu",
                                               "--hide-scrollbars",
                                               "--user-data-dir=" + dir_.file("profile")};
    std::vector<std::string> dump = headless;
    dump.insert(dump.end(), {"--dump-dom", url});
    testsupport::CommandRun dom = testsupport::runProgram(chromium, dump);
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    // Rank 2 follows from the posts: only leader, with 99,999,999, is above 7,654,321. The row is
    // matched as exact markup, so a change to the page's table must be made here as well.
    EXPECT_NE(dom.out.find("<tr class=\"you\"><td class=\"rank\">2</td><td class=\"name\">You</td>"
                           "<td class=\"score\">7,654,321</td></tr>"),
              std::string::npos)
        << dom.out;
    EXPECT_NE(dom.out.find("Your rank <b>2</b> with <b>7,654,321</b> credits"), std::string::npos);
    EXPECT_EQ(dom.out.find(device), std::string::npos) << "the identifier is not on the page";

    // The phone's web view: a narrow window. Exactly one band of rows is the highlight: the player's.
    std::vector<std::string> shot = headless;
    const std::string png = dir_.file("leaderboard.png");
    shot.insert(shot.end(), {"--window-size=408,690", "--screenshot=" + png, url});
    testsupport::CommandRun screenshot = testsupport::runProgram(chromium, shot);
    ASSERT_EQ(screenshot.exitCode, 0) << screenshot.err;
    const std::vector<int> rows = highlightedRows(png);
    ASSERT_FALSE(rows.empty()) << "no highlighted row in " << png;
    EXPECT_LT(rows.back() - rows.front(), 60) << "one row, not several";
    // Unbroken means the count equals the span: rows 200 to 239 are 40 rows, and 239 - 200 + 1 is
    // 40; one missing row inside would leave 39.
    EXPECT_EQ(static_cast<int>(rows.size()), rows.back() - rows.front() + 1) << "one unbroken band";
    // The page's stylesheet came from the service too.
    EXPECT_NE(service.accessLog().find("\"GET /leaderboards/page.css\" 200"), std::string::npos)
        << service.accessLog();
    // Optional copy for looking at the page by eye; it is reached only when the assertions above
    // that end the test have passed.
    if (const char* keep = ::getenv("VANTORELLE_KEEP_SCREENSHOT"))
        std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
