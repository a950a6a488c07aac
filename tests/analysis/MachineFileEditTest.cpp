// Writing a few values into a machine file leaves every other byte as it was.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "MachineFileEdit.h"
#include "engine/base/PropertyList.h"
#include "support/Command.h"

namespace {

using analysis::EditMethod;
using analysis::FileEdit;

// Checks that setting values by path in a property list leaves the rest of the file alone. Each
// test hands bytes and a list of path and number pairs to editMachineFile, then compares the
// result as text or parses it again and walks to single values with at(). XML is expected to be
// edited in place and a binary list to be rewritten, while a path that lacks a dictionary on the
// way, or bytes that do not parse, must come back as an error.
const std::string kDelux = VANTORELLE_SOURCE_DIR "/assets/data/DeluxSlotItems.plist";

// Splits at newlines and drops them, so "a\nb" and "a\nb\n" give the same two lines. A carriage
// return stays in its line, so a changed line ending still shows as a difference.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The result points into root, so root must be a named value that outlives it. An empty path gives
// root itself.
const engine::Variant& at(const engine::Variant& root, const std::vector<std::string>& path) {
    const engine::Variant* value = &root;
    for (const std::string& key : path) value = &engine::valueForKey(value->asMap(), key);
    return *value;
}

TEST(MachineFileEditTest, ChangesOnlyTheLinesOfTheEditedValues) {
    const std::string original = testsupport::readFile(kDelux);
    ASSERT_FALSE(original.empty());
    // WinChance is listed first here but stands after Rewards in the file. The differing lines are
    // gathered from top to bottom, so the 7 is expected before the 31.
    const std::vector<FileEdit> edits = {{{"WinChance"}, 31}, {{"Rewards", "12_12_12", "chance"}, 7}};
    engine::Result<analysis::EditedFile> edited = analysis::editMachineFile(original, edits);
    ASSERT_TRUE(edited.ok()) << edited.error();
    EXPECT_EQ(edited.value().method, EditMethod::InPlace);

    const std::vector<std::string> before = linesOf(original), after = linesOf(edited.value().bytes);
    // Must stop the test on a mismatch, because the loop below uses the indexes of before to read
    // after.
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::string> changed;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(after[i]);
    // The chance line of 12_12_12 holds 4 in the shipped file, WinChance 30.
    EXPECT_EQ(changed, (std::vector<std::string>{"\t\t\t<integer>7</integer>", "\t<integer>31</integer>"}));
    const engine::Variant reread = engine::parsePropertyList(edited.value().bytes).value();
    EXPECT_EQ(at(reread, {"WinChance"}).asInt(), 31);
    EXPECT_EQ(at(reread, {"Rewards", "12_12_12", "chance"}).asInt(), 7);
    // Many rewards can hold a key named "chance", so a neighbour's value is read too: it must
    // still be 11, which shows the whole path was followed.
    EXPECT_EQ(at(reread, {"Rewards", "2_2_2", "chance"}).asInt(), 11);
}

TEST(MachineFileEditTest, AddsAnAbsentFieldIndentedLikeItsNeighbours) {
    const std::string original =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>SlotItems</key>\n\t<dict>\n\t\t<key>42</key>\n\t\t<dict>\n"
        "\t\t\t<key>wild</key>\n\t\t\t<true/> <!-- stands in -->\n\t\t</dict>\n\t</dict>\n"
        "\t<key>WinChance</key>\n\t<string>17</string>\n</dict>\n</plist>\n";
    // The dictionary 42 exists and only its last key is absent, so the pair is added at the end of
    // it, after the XML comment and with the same three tabs. WinChance is held as a string and
    // comes back as an integer element.
    engine::Result<analysis::EditedFile> edited =
        analysis::editMachineFile(original, {{{"SlotItems", "42", "multiplier"}, 3}, {{"WinChance"}, 18}});
    ASSERT_TRUE(edited.ok()) << edited.error();
    EXPECT_EQ(edited.value().bytes,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "\t<key>SlotItems</key>\n\t<dict>\n\t\t<key>42</key>\n\t\t<dict>\n"
              "\t\t\t<key>wild</key>\n\t\t\t<true/> <!-- stands in -->\n"
              "\t\t\t<key>multiplier</key>\n\t\t\t<integer>3</integer>\n\t\t</dict>\n\t</dict>\n"
              "\t<key>WinChance</key>\n\t<integer>18</integer>\n</dict>\n</plist>\n");
}

TEST(MachineFileEditTest, RewritesABinaryFileAndRefusesWhatItCannotPlace) {
    engine::VariantMap machine;
    machine["WinChance"] = 20;
    machine["Rewards"] = engine::VariantMap{{"4_4_4", engine::VariantMap{{"chance", 50}, {"multiplier", 2}}}};
    const std::string binary = engine::writeBinaryPropertyList(engine::Variant(machine));
    engine::Result<analysis::EditedFile> edited =
        analysis::editMachineFile(binary, {{{"Rewards", "4_4_4", "chance"}, 60}});
    ASSERT_TRUE(edited.ok()) << edited.error();
    EXPECT_EQ(edited.value().method, EditMethod::BinaryRewritten);
    const engine::Variant reread = engine::parsePropertyList(edited.value().bytes).value();
    // A binary list is written anew, so values are compared instead of bytes: the edited one and
    // its untouched neighbour.
    EXPECT_EQ(at(reread, {"Rewards", "4_4_4", "chance"}).asInt(), 60);
    EXPECT_EQ(at(reread, {"Rewards", "4_4_4", "multiplier"}).asInt(), 2);

    const std::string xml = engine::writeXmlPropertyList(engine::Variant(machine));
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<FileEdit> edits;
        // Text the error must contain. An empty one is found at position 0 of any string, so that
        // case checks only that the edit fails.
        const char* message;
    };
    const Case cases[] = {
        {"no dictionary on the way", xml, {{{"SlotItems", "42", "multiplier"}, 2}}, "no dictionary"},
        {"not a property list", "<plist><dict><key>a</key>", {{{"WinChance"}, 2}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Result<analysis::EditedFile> failed = analysis::editMachineFile(c.bytes, c.edits);
        ASSERT_FALSE(failed.ok());
        EXPECT_NE(failed.error().find(c.message), std::string::npos) << failed.error();
    }
}

}  // namespace
