// The layer check against the tree's own rules: planted crossings are caught, allowed includes are not.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LayerCheck.h"
#include "support/Command.h"
#include "support/TestSupport.h"

namespace {

// This is the tree's real rule file and not a copy made for the test, so an edit to the real rules
// can make the planted cases fail.
const std::string kRules = std::string(VANTORELLE_SOURCE_DIR) + "/tools/layers/layers.txt";

// A small tree with one header in each layer, the shape of the real one.
const std::map<std::string, std::string> kTree = {
    {"engine/base/include/engine/base/Log.h", "#pragma once\n"},
    {"engine/base/src/Log.cpp", "#include \"engine/base/Log.h\"\n"},
    {"engine/scene/include/engine/scene/Node.h", "#pragma once\n#include \"engine/base/Log.h\"\n"},
    {"engine/sdl/include/engine/sdl/SdlWindow.h", "#pragma once\n#include \"engine/scene/Node.h\"\n"},
    {"engine/sdl/src/SdlTextCache.h", "#pragma once\n#include <SDL.h>\n"},
    {"engine/sdl/src/SdlWindow.cpp", "#include \"SdlTextCache.h\"\n#include \"engine/sdl/SdlWindow.h\"\n"},
    {"engine/testing/include/engine/testing/TestDriver.h", "#pragma once\n"},
    {"Classes/GameUtils.h", "#pragma once\n#include \"engine/scene/Node.h\"\n"},
    {"Classes/UI/Screen.cpp", "#include \"GameUtils.h\"\n#include \"engine/base/Log.h\"\n"},
    {"desktop/RunnerOptions.h",
     "#pragma once\n#include \"GameUtils.h\"\n#include \"engine/sdl/SdlWindow.h\"\n"},
    {"desktop/autoplay/Bot.cpp", "#include \"RunnerOptions.h\"\n"},
    {"tests/support/TestSupport.h", "#pragma once\n#include \"engine/testing/TestDriver.h\"\n"},
    {"tests/area/SomeTest.cpp",
     "#include <gtest/gtest.h>\n#include <SDL.h>\n#include \"support/TestSupport.h\"\n"
     "#include \"RunnerOptions.h\"\n"},
};

// One row of the table. The checks rest on kTree being clean by itself: the planted file then
// accounts for whatever is reported, which is one crossing or none.
struct PlantCase {
    const char* name;
    const char* file;  // added to the tree (or replacing one of it)
    const char* content;
    const char* expected;  // part of the one message, or "" when nothing may be reported
};

const PlantCase kPlants[] = {
    {"GameIncludesTheSdlBackend", "Classes/Bad.cpp", "#include \"engine/sdl/SdlWindow.h\"\n",
     "game may not include engine/sdl/include/engine/sdl/SdlWindow.h (layer sdl)"},
    {"GameIncludesADesktopHeader", "Classes/Bad.cpp", "#include \"RunnerOptions.h\"\n",
     "game may not include desktop/RunnerOptions.h (layer desktop)"},
    {"GameIncludesTheTestDriver", "Classes/Bad.cpp", "#include \"engine/testing/TestDriver.h\"\n",
     "(layer testing)"},
    {"GameIncludesTestSupport", "Classes/Bad.cpp", "#include \"support/TestSupport.h\"\n", "(layer tests)"},
    {"GameIncludesSdlItself", "Classes/Bad.cpp", "#include <SDL.h>\n", "game may not include <SDL.h>"},
    {"EngineIncludesTheGame", "engine/scene/src/Bad.cpp", "#include \"GameUtils.h\"\n",
     "scene may not include Classes/GameUtils.h (layer game)"},
    {"BaseIncludesTheScene", "engine/base/src/Bad.cpp", "#include \"engine/scene/Node.h\"\n",
     "base may not include engine/scene/include/engine/scene/Node.h (layer scene)"},
    {"DesktopIncludesAPrivateBackendHeader", "desktop/Bad.cpp",
     "#include \"engine/sdl/src/SdlTextCache.h\"\n",
     "engine/sdl/src/SdlTextCache.h is private to engine/sdl"},
    {"TestsIncludeAPrivateBackendHeader", "tests/area/Bad.cpp",
     "#include \"engine/sdl/src/SdlTextCache.h\"\n", "private to engine/sdl"},
    {"SceneIncludesTheBackendByARelativePath", "engine/scene/src/Bad.cpp",
     "#include \"../../sdl/include/engine/sdl/SdlWindow.h\"\n", "scene may not include"},
    {"AnIndentedIncludeIsSeenToo", "Classes/Bad.cpp", "  #  include \"engine/sdl/SdlWindow.h\"\n",
     "(layer sdl)"},
    // Classes/UI/Screen.cpp includes "GameUtils.h": the search meets the test driver's folder first,
    // but the compiler of the game never sees that folder, and the game's own header is found.
    {"ASameNamedHeaderInAForbiddenLayerIsNoCrossing", "engine/testing/include/GameUtils.h", "#pragma once\n",
     ""},
    {"AnUnknownHeaderIsLeftToTheCompiler", "Classes/Bad.cpp", "#include \"nowhere/Missing.h\"\n", ""},
    {"AStandardHeaderIsAllowedEverywhere", "engine/base/src/Bad.cpp", "#include <vector>\n", ""},
    {"AnIncludeCommentedOutIsNotCode", "Classes/Bad.cpp", "// #include \"engine/sdl/SdlWindow.h\"\n", ""},
};

class PlantedInclude : public testing::TestWithParam<PlantCase> {};

// Writes the clean tree and the plant into a temporary folder, checks it under the real rules, and
// compares the report with the row. A row with an expected text needs exactly one crossing in the
// planted file; a row with an empty text needs none.
TEST_P(PlantedInclude, IsReportedWithItsFileLineAndLayers) {
    const PlantCase& plant = GetParam();
    testsupport::TempDir root;
    // The clean tree goes in first, so that a plant with the path of one of its files would
    // replace that file and not be overwritten by it.
    for (const auto& [path, content] : kTree) root.write(path, content);
    root.write(plant.file, plant.content);

    layers::Rules rules;
    std::string error;
    // An assertion and not an expectation: with rules that did not load, the result of the check
    // below would mean nothing.
    ASSERT_TRUE(layers::readRules(kRules, rules, error)) << error;
    const layers::Report report = layers::checkTree(root.path(), rules);

    // kTree has 13 files, so a plant at a new path gives 14 and a plant that replaces a file
    // leaves 13. Without this count a row that expects no crossing would also pass if the planted
    // file had never been looked at.
    EXPECT_EQ(report.files, static_cast<int>(kTree.size() + (kTree.count(plant.file) ? 0 : 1)));
    if (*plant.expected == '\0') {
        // GoogleTest evaluates the streamed text only when the check fails, so front() is not
        // called on an empty list here.
        EXPECT_TRUE(report.crossings.empty())
            << report.crossings.front().file << ": " << report.crossings.front().message;
        // Leaves before the assertion below, which demands one crossing.
        return;
    }
    // Stops the test on another count, because the lines below index the first entry.
    ASSERT_EQ(report.crossings.size(), 1u);
    EXPECT_EQ(report.crossings[0].file, plant.file);
    EXPECT_EQ(report.crossings[0].line, 1);
    // Only a part of the message is looked for, so a row may give the whole sentence or just the
    // layer, such as "(layer sdl)".
    EXPECT_NE(report.crossings[0].message.find(plant.expected), std::string::npos)
        << report.crossings[0].message;
}

// Names each instance after its row, so a failure shows the planted case and not a bare index.
INSTANTIATE_TEST_SUITE_P(Tree, PlantedInclude, testing::ValuesIn(kPlants),
                         [](const testing::TestParamInfo<PlantCase>& planted) { return planted.param.name; });

// Each text has one fault, and the reason must appear in the error. Where a row includes
// "rules.txt:2:", it also fixes that lines are counted from 1 and that the sound line before the
// fault counts too.
TEST(LayerRules, BrokenRulesAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"layer game Classes scene base\n", "rules.txt:1: expected ':'"},
        {"# fine\nlayer game Classes : scene\n", "layer game allows unknown layer scene"},
        {"layer base engine/base :\nsystem SDL : sdl\n", "system rule SDL names unknown layer sdl"},
        {"layer base engine/base :\nlayers x : base\n", "rules.txt:2: expected 'layer NAME"},
    };
    // Every text gets its own folder and a new Rules object, so nothing read from one row can
    // reach the next.
    for (const auto& entry : cases) {
        testsupport::TempDir folder;
        folder.write("rules.txt", entry.text);
        layers::Rules rules;
        std::string error;
        EXPECT_FALSE(layers::readRules(folder.file("rules.txt"), rules, error)) << entry.text;
        EXPECT_NE(error.find(entry.expected), std::string::npos) << error;
    }
    // A file that is not there must be an error of its own and must not pass as an empty set of
    // rules.
    layers::Rules rules;
    std::string error;
    EXPECT_FALSE(layers::readRules("/nonexistent/rules.txt", rules, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

// Runs the built program instead of the library, to fix what a build script relies on: exit code 0
// for a clean tree, 1 for a crossing, 2 when the folder to check does not exist.
TEST(LayerCheckProgram, TheRepositoryKeepsItsLayersAndAPlantedCrossingFailsTheRun) {
    const std::string program = std::string(VANTORELLE_BIN_DIR) + "/vantorelle-layers";
    const testsupport::CommandRun tree = testsupport::runProgram(program, {VANTORELLE_SOURCE_DIR});
    EXPECT_EQ(tree.exitCode, 0) << tree.out << tree.err;
    // The space before the zero matters: without it, "10 crossings" would match as well.
    EXPECT_NE(tree.out.find(" 0 crossings"), std::string::npos) << tree.out;

    testsupport::TempDir root;
    for (const auto& [path, content] : kTree) root.write(path, content);
    root.write("Classes/Bad.cpp", "// a screen\n#include \"engine/sdl/SdlWindow.h\"\n");
    const testsupport::CommandRun planted = testsupport::runProgram(program, {root.path(), kRules});
    EXPECT_EQ(planted.exitCode, 1);
    EXPECT_NE(planted.out.find("Classes/Bad.cpp:2: game may not include"), std::string::npos) << planted.out;
    // The line end after the singular keeps "1 crossings" from passing.
    EXPECT_NE(planted.out.find("1 crossing\n"), std::string::npos) << planted.out;

    // Nothing was written under this name. Code 2 keeps a check that could not run apart from one
    // that found a crossing.
    const testsupport::CommandRun empty = testsupport::runProgram(program, {root.file("nothing"), kRules});
    EXPECT_EQ(empty.exitCode, 2);
}

}  // namespace
