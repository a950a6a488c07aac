// The player's own data folder is refused to an autoplay run, whatever name leads to it (a link, a
// relative name, a trailing slash, a folder not made yet), unless --allow-player-folder says so;
// any other folder plays. A refused run leaves the player's store as it was.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "AutoplayFixture.h"
#include "SettingsKeys.h"
#include "autoplay/AutoplayFolders.h"
#include "engine/base/SettingsStore.h"

namespace {

using autoplaytest::GameRun;
using autoplaytest::runGame;

// Tests the same-folder rule at two levels: autoplay::isSameFolder is called directly on pairs of
// paths, then the real program is started through runGame and judged by its exit code, its output
// and the folders it leaves. Both tests build a PlayerHome, and the second hands its environment
// string to the program so that the default folder lies inside the temporary home. All runs in
// that test share one home, so spins settled by the allowed runs add up in the player's store and
// are checked after the loop.
bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A home whose default data folder is xdg/vantorelle, holding a player's store, with links to it
// and to the folder above it.
class PlayerHome {
public:
    PlayerHome() {
        // The xdg folder comes first because the store is written below it. EXPECT is used since
        // gtest's fatal ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(::mkdir(dir_.file("xdg").c_str(), 0700), 0);
        autoplaytest::presetStore(player(), {{SettingsKeys::CreditString, "777.000000"}});
        EXPECT_EQ(::symlink(player().c_str(), dir_.file("link").c_str()), 0);
        EXPECT_EQ(::symlink(dir_.file("xdg").c_str(), dir_.file("up").c_str()), 0);
    }
    std::string path(const std::string& name) const { return dir_.file(name); }
    std::string player() const { return dir_.file("xdg/vantorelle"); }
    // Sets all three variables on every call, so values inherited from the shell that runs the
    // tests cannot decide which folder is the default.
    std::string environment(const std::string& own = "") const {
        return "HOME=" + testsupport::shellQuote(dir_.path()) +
               " XDG_DATA_HOME=" + testsupport::shellQuote(dir_.file("xdg")) +
               " VANTORELLE_DATA_DIR=" + testsupport::shellQuote(own);
    }

private:
    testsupport::TempDir dir_;
};

TEST(AutoplayPlayerFolder, NamesOfOneFolderAreTheSame) {
    PlayerHome home;
    const std::string player = home.player();
    // The folder elsewhere is never made, so its case needs the name and the .. after it to cancel
    // out without a lookup on disk. The later2 and vantorelle-bot pairs share a prefix, which must
    // not count as a match, and neither a parent nor a child is the same folder.
    const struct {
        std::string first, second;
        bool same;
    } cases[] = {
        {player, player, true},
        {player + "/", player, true},
        {home.path("xdg/./vantorelle//"), player, true},
        {home.path("xdg/elsewhere/../vantorelle"), player, true},
        {home.path("link"), player, true},
        {home.path("link/"), player, true},
        {home.path("up/vantorelle"), player, true},
        // Folders not made yet: the same once the part that exists is resolved.
        {home.path("up/later"), home.path("xdg/later"), true},
        {home.path("xdg/later/"), home.path("xdg/later"), true},
        {home.path("xdg/later"), home.path("xdg/later2"), false},
        {home.path("xdg"), player, false},
        {player + "/bot", player, false},
        {home.path("xdg/vantorelle-bot"), player, false},
        {"", player, false},
        {player, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(autoplay::isSameFolder(c.first, c.second), c.same) << c.first << " | " << c.second;
        // The answer must not depend on which argument is the link or the missing folder.
        EXPECT_EQ(autoplay::isSameFolder(c.second, c.first), c.same) << c.second << " | " << c.first;
    }
}

TEST(AutoplayPlayerFolder, TheProgramRefusesThePlayersFolderUnlessAllowed) {
    PlayerHome home;
    const std::string usual = home.environment();
    const std::string ownFolder = home.environment(home.path("own"));
    // A player who has not played yet: the default folder does not exist.
    const std::string newPlayer = "HOME=" + testsupport::shellQuote(home.path("bare")) +
                                  " XDG_DATA_HOME=" + testsupport::shellQuote(home.path("new")) +
                                  " VANTORELLE_DATA_DIR=";
    const struct {
        const char* name;
        std::string dataDir;
        std::string environment;
        // Relative names start here: vantorelle from xdg, and ../xdg/vantorelle from up, both end
        // at xdg/vantorelle.
        std::string workingDirectory;
        // Appended straight after the quoted folder, so a non-empty value needs its leading space.
        const char* extra;
        bool refused;
    } cases[] = {
        {"the default folder", home.player(), usual, "", "", true},
        {"with a trailing slash", home.player() + "/", usual, "", "", true},
        {"through a link to it", home.path("link"), usual, "", "", true},
        {"through a link above it", home.path("up/vantorelle"), usual, "", "", true},
        {"by a relative name", "vantorelle", usual, home.path("xdg"), "", true},
        {"by a relative name with ..", "../xdg/vantorelle", usual, home.path("up"), "", true},
        {"named by VANTORELLE_DATA_DIR", home.path("own"), ownFolder, "", "", true},
        {"of a new player, not made yet", home.path("new/vantorelle"), newPlayer, "", "", true},
        {"allowed", home.path("link"), usual, "", " --allow-player-folder", false},
        {"another folder", home.path("xdg/vantorelle-bot"), usual, "", "", false},
        {"not the default while VANTORELLE_DATA_DIR names another", home.path("up/vantorelle"), ownFolder, "",
         "", false},
    };
    // Opens the store anew at each call to read what the finished run left on disk. A failed open
    // is reported and gives -1, which no real count equals.
    auto settledInPlayersStore = [&] {
        auto opened = engine::SettingsStore::open(home.player() + "/settings.sqlite");
        EXPECT_TRUE(opened) << opened.error();
        return opened ? opened.value()->getDoubleForKey(SettingsKeys::SpinsSettled, 0) : -1.0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double settledBefore = settledInPlayersStore();
        const GameRun run =
            runGame("--autoplay 2 --seed 6 --data-dir " + testsupport::shellQuote(c.dataDir) + c.extra,
                    c.environment, c.workingDirectory);
        if (c.refused) {
            EXPECT_EQ(run.exitCode, 2) << run.err;
            EXPECT_TRUE(run.out.empty()) << run.out;
            EXPECT_EQ(run.err.rfind("vantorelle: autoplay: --data-dir ", 0), 0u) << run.err;
            EXPECT_NE(run.err.find("player's own data folder"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("--allow-player-folder"), std::string::npos) << run.err;
            // The first line break must be the last character. With empty output both sides would
            // equal npos, but the prefix check above has failed by then.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
            EXPECT_EQ(settledInPlayersStore(), settledBefore) << "a refused run played in the player's store";
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(autoplaytest::summaryOf(run.out)["spins"], "2") << run.out;
        }
    }
    // The last case also runs with own as the default while playing elsewhere, so this covers a
    // run that was let through too.
    EXPECT_FALSE(exists(home.path("own"))) << "a refused run made the folder VANTORELLE_DATA_DIR names";
    EXPECT_FALSE(exists(home.path("new"))) << "a refused run made the default folder of a new player";
    EXPECT_TRUE(exists(home.path("xdg/vantorelle-bot/settings.sqlite")));
    // Two allowed runs of 2 spins reach this store, one through link and one through
    // up/vantorelle, so at least 2 + 2 = 4 are settled.
    EXPECT_GE(settledInPlayersStore(), 4.0) << "the allowed runs did not play in the player's store";
}

}  // namespace
