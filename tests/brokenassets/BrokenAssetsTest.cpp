// Hand-made broken assets of every kind the game loads, each written into a folder first on the
// search paths and read through the game's own loader: each is refused with one line that names
// the file, and what was loaded before stays as it was. Machine content the game plays by its own
// rules is not refused: it loads with one warning line.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "SlotsDataManager.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"
#include "engine/base/Random.h"
#include "engine/scene/Layer.h"
#include "engine/scene/LayoutReader.h"
#include "engine/scene/NodeLoaderLibrary.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/testing/TestDriver.h"
#include "support/TestSupport.h"

namespace {

using engine::Variant;
using engine::VariantList;
using engine::VariantMap;

// Names the loader that gets the bytes; the switch in the test has one branch for each.
enum class Kind { Machine, Levels, Layout, SheetIndex };

// loadSlots("Broken") reads this name, just as loadSlots("Base") reads BaseSlotItems.plist: the
// prefix is put before "SlotItems.plist".
constexpr char kMachineFile[] = "BrokenSlotItems.plist";
constexpr char kLayoutFile[] = "Graphics/data/layouts/Broken.json";
constexpr char kSheetFile[] = "Broken.plist";

// Reads straight from the source tree and past the search paths, so the scratch folder cannot get
// in the way. A file that is not there gives an empty string.
std::string shipped(const std::string& name) {
    std::ifstream in(std::string(VANTORELLE_SOURCE_DIR) + "/assets/data/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

VariantMap shippedMap(const std::string& name) {
    engine::Result<Variant> read = engine::parsePropertyList(shipped(name));
    // A file that does not parse gives an empty map. Cases built from it would then most likely
    // miss the text they expect.
    return read ? read.value().asMap() : VariantMap();
}

std::string xml(const Variant& root) {
    return engine::writeXmlPropertyList(root);
}

// The shipped first machine with one change.
std::string machineWith(const std::function<void(VariantMap&)>& change) {
    // The shipped file is parsed, changed and written again, so that everything but the change
    // stays valid and the refusal has one cause.
    VariantMap machine = shippedMap("DeluxSlotItems.plist");
    change(machine);
    return xml(Variant(machine));
}

std::string levelsWith(const std::function<void(VariantMap&)>& change) {
    VariantMap levels = shippedMap("Levels.plist");
    change(levels);
    return xml(Variant(levels));
}

VariantMap frame(double x, double y, double w, double h) {
    return VariantMap{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

// The texture is a Variant and not a string, so that a case can put a number where a name belongs.
std::string sheetWith(const VariantMap& frames, const Variant& texture = Variant("Sheet.png")) {
    return xml(Variant(VariantMap{{"texture", texture}, {"frames", frames}}));
}

// This layout loads: the fixture supplies Sheet.plist with "a.png" and registers the class. The
// test uses it for the good state, and one case cuts it in half.
const char kGoodLayout[] = R"({"class": "BrokenAssetScreen", "spriteSheets": ["Sheet.plist"],
  "root": {"kind": "layer", "children": [{"kind": "sprite", "frame": "a.png", "position": [10, 10]}]}})";

std::string layoutWithRoot(const std::string& root) {
    // The root is pasted in as raw text, so a case can hold numbers and bytes that a JSON writer
    // would not produce.
    return R"({"class": "BrokenAssetScreen", "spriteSheets": ["Sheet.plist"], "root": )" + root + "}";
}

std::string nestedArrays(int depth) {
    std::string open = "<array>", close = "</array>";
    std::string inner;
    // A depth of 2 gives two opening tags, one integer and two closing tags. The text is well
    // formed at any depth, so only the nesting can be refused.
    for (int i = 0; i < depth; ++i) inner += open;
    inner += "<integer>1</integer>";
    for (int i = 0; i < depth; ++i) inner += close;
    return inner;
}

std::string plistAround(const std::string& body) {
    // The body goes in unchecked, which lets a case carry bytes that are not UTF-8 past the
    // property list writer.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

std::string nestedNodes(int depth) {
    std::string text = R"({"kind": "node"})";
    // Grows from the inside out, each round wrapping what there is in one more parent. A depth of
    // 200 therefore gives 201 nodes.
    for (int i = 0; i < depth; ++i) text = R"({"kind": "node", "children": [)" + text + "]}";
    return text;
}

std::string garbage(uint64_t seed, std::size_t size) {
    engine::SeededRandomSource random(seed);
    std::string bytes;
    // Keeps the low eight bits of each number. The seed is fixed for each case, so the same bytes
    // come back in every run and a failure can be repeated.
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(random.arc4random() & 0xFF);
    return bytes;
}

// A string of UTF-16 code units holding a NUL, in a binary list: [<string>].
std::string binaryStringWithNul() {
    std::string out = "bplist00";
    out += "\xA1\x01";                                      // object 0 at 8: array of one reference
    // The length is given because a string made from the literal alone would end at its first NUL.
    // One marker byte and three units of two bytes make 7.
    out += std::string("\x63\x00\x61\x00\x00\x00\x62", 7);  // object 1 at 10: "a\0b" in UTF-16
    out += std::string("\x08\x0A", 2);                      // offset table at 17
    // These four rows of eight bytes end the file. The last holds 0x11, which is 17, the place of
    // the offset table: 8 bytes of magic, 2 of the array and 7 of the string come before it. The
    // numbers must be changed together with the objects.
    out += std::string("\x00\x00\x00\x00\x00\x00\x01\x01", 8);
    out += std::string("\x00\x00\x00\x00\x00\x00\x00\x02", 8);
    out += std::string("\x00\x00\x00\x00\x00\x00\x00\x00", 8);
    out += std::string("\x00\x00\x00\x00\x00\x00\x00\x11", 8);
    return out;
}

// One row of the table. The bytes come from a function, so the content is built when its test runs
// and not when the tests are listed.
struct BrokenAsset {
    const char* name;
    Kind kind;
    std::function<std::string()> bytes;
    // Text the refusal line must hold after the file name.
    const char* why;
};

std::string half(const std::string& bytes) {
    // Rounds down, and keeps the beginning, so the format is still recognised and it is the
    // missing end that must be noticed.
    return bytes.substr(0, bytes.size() / 2);
}

const std::vector<BrokenAsset>& brokenAssets() {
    // Built once, on the first call. Each name becomes part of a test's name, so it must be unique
    // and made of letters, digits or underscores.
    static const std::vector<BrokenAsset> table = {
        // --- machine files ------------------------------------------------------------------
        {"MachineEmpty", Kind::Machine, [] { return std::string(); }, "empty file"},
        {"MachineTruncatedXml", Kind::Machine, [] { return half(shipped("DeluxSlotItems.plist")); }, "XML"},
        {"MachineTruncatedBinary", Kind::Machine,
         [] { return half(engine::writeBinaryPropertyList(Variant(shippedMap("DeluxSlotItems.plist")))); },
         "binary property list"},
        {"MachineBinaryGarbage", Kind::Machine, [] { return garbage(1, 4096); }, "not a property list"},
        {"MachineGarbageAfterMagic", Kind::Machine, [] { return "bplist00" + garbage(2, 512); },
         "binary property list"},
        {"MachineRootIsArray", Kind::Machine,
         [] {
             // A sound property list whose outermost value has the wrong type, so that parsing
             // succeeds and the machine's own check has to refuse it.
             return xml(Variant(VariantList{1, 2}));
         },
         "dictionary"},
        {"MachineReelMapIsText", Kind::Machine,
         [] { return machineWith([](VariantMap& m) { m["ReelMap"] = "0"; }); }, "\"ReelMap\""},
        {"MachineWinChanceHuge", Kind::Machine,
         [] { return machineWith([](VariantMap& m) { m["WinChance"] = int64_t{1} << 40; }); },
         "\"WinChance\""},
        {"MachineWinChanceTextPast64Bits", Kind::Machine,
         [] { return machineWith([](VariantMap& m) { m["WinChance"] = "92233720368547758110"; }); },
         "\"WinChance\": must be 0 to 100"},
        {"MachineWinChanceNegative", Kind::Machine,
         [] { return machineWith([](VariantMap& m) { m["WinChance"] = -5; }); }, "\"WinChance\""},
        {"MachineWinChanceIsADictionary", Kind::Machine,
         [] { return machineWith([](VariantMap& m) {
                  m["WinChance"] = VariantMap{{"percent", 30}};
              }); },
         "\"WinChance\""},
        {"MachineWithoutWinChance", Kind::Machine,
         [] { return machineWith([](VariantMap& m) { m.erase("WinChance"); }); }, "\"WinChance\""},
        {"MachineStripTooLong", Kind::Machine,
         [] {
             return machineWith([](VariantMap& m) {
                 // `reels` is a copy of the inner map, so it must be stored back below; a change
                 // to the copy alone would leave the machine as shipped.
                 VariantMap reels = m["ReelMap"].asMap();
                 // Forty equal entries, all of them plain numbers, so that it is the length of the
                 // strip that has to be noticed.
                 VariantList strip(40, Variant(2));
                 reels["1"] = strip;
                 m["ReelMap"] = reels;
             });
         },
         "\"ReelMap\".\"1\""},
        {"MachineNegativeSymbol", Kind::Machine,
         [] {
             return machineWith([](VariantMap& m) {
                 VariantMap reels = m["ReelMap"].asMap();
                 VariantList strip = reels["0"].asList();
                 // Only the first entry changes; the length and the other entries of the strip
                 // stay as shipped.
                 strip[0] = -7;
                 reels["0"] = strip;
                 m["ReelMap"] = reels;
             });
         },
         "\"ReelMap\".\"0\""},
        {"MachineHugeSymbol", Kind::Machine,
         [] {
             return machineWith([](VariantMap& m) {
                 VariantMap reels = m["ReelMap"].asMap();
                 VariantList strip = reels["2"].asList();
                 // Fits 64 bits but not 32, whose largest signed value is 2,147,483,647. A loader
                 // that narrowed it before checking could end up with a number that looks
                 // ordinary.
                 strip[0] = int64_t{99'999'999'999};
                 reels["2"] = strip;
                 m["ReelMap"] = reels;
             });
         },
         "\"ReelMap\".\"2\""},
        {"MachineHugeMultiplier", Kind::Machine,
         [] {
             return machineWith([](VariantMap& m) {
                 VariantMap rewards = m["Rewards"].asMap();
                 // Takes whichever reward comes first in the map. The expected text therefore
                 // names only the field and not the reward's key.
                 VariantMap first = rewards.begin()->second.asMap();
                 first["multiplier"] = int64_t{1} << 50;
                 // Two copies were taken, so two are put back, the inner one first. In the other
                 // order the machine would receive the old reward.
                 rewards.begin()->second = first;
                 m["Rewards"] = rewards;
             });
         },
         "\"multiplier\""},
        {"MachineDeepNesting", Kind::Machine, [] { return plistAround(nestedArrays(400)); },
         "nesting deeper"},
        {"MachineInvalidUtf8", Kind::Machine,
         [] { return plistAround("<dict><key>Win\xFF\xFEhance</key><integer>30</integer></dict>"); },
         "a key is not plain UTF-8 text"},
        {"MachineNulInString", Kind::Machine, binaryStringWithNul, "NUL"},
        // --- the levels file ----------------------------------------------------------------
        {"LevelsEmpty", Kind::Levels, [] { return std::string(); }, "empty file"},
        {"LevelsTruncated", Kind::Levels, [] { return half(shipped("Levels.plist")); }, "XML"},
        {"LevelsBinaryGarbage", Kind::Levels, [] { return garbage(3, 2048); }, "not a property list"},
        {"LevelsRootIsText", Kind::Levels, [] { return xml(Variant("levels")); }, "dictionary"},
        {"LevelsNegativePoints", Kind::Levels,
         [] {
             return levelsWith([](VariantMap& l) {
                 VariantMap points = l["LevelPoints"].asMap();
                 // Only one level is changed, so the loader has to check every entry and not just
                 // the first.
                 points["3"] = -100;
                 l["LevelPoints"] = points;
             });
         },
         "\"LevelPoints\""},
        {"LevelsGapInRewards", Kind::Levels,
         [] {
             return levelsWith([](VariantMap& l) {
                 VariantMap rewards = l["LevelReward"].asMap();
                 // Leaves the later levels in place, so the table has a hole in its numbering and
                 // is not merely shorter.
                 rewards.erase("3");
                 l["LevelReward"] = rewards;
             });
         },
         "\"LevelReward\""},
        {"LevelsCreditWithoutValue", Kind::Levels,
         [] {
             return levelsWith([](VariantMap& l) {
                 VariantMap rewards = l["LevelReward"].asMap();
                 // The type is a known one, but the amount that goes with it is absent. The
                 // refusal must name the level and not only the table.
                 rewards["1"] = VariantMap{{"type", "credit"}};
                 l["LevelReward"] = rewards;
             });
         },
         "\"LevelReward\".\"1\""},
        {"LevelsRewardsAreAList", Kind::Levels,
         [] { return levelsWith([](VariantMap& l) {
                  l["LevelReward"] = VariantList{1, 2, 3};
              }); },
         "\"LevelReward\""},
        {"LevelsDeepNesting", Kind::Levels, [] { return plistAround(nestedArrays(1000)); }, "nesting deeper"},
        // --- layouts ------------------------------------------------------------------------
        {"LayoutEmpty", Kind::Layout, [] { return std::string(); }, "invalid JSON"},
        {"LayoutTruncated", Kind::Layout, [] { return half(kGoodLayout); }, "invalid JSON"},
        {"LayoutBinaryGarbage", Kind::Layout, [] { return garbage(4, 1024); }, "invalid JSON"},
        {"LayoutRootIsArray", Kind::Layout, [] { return std::string("[1, 2]"); }, "must be a JSON object"},
        {"LayoutClassIsNumber", Kind::Layout,
         [] { return std::string(R"({"class": 7, "root": {"kind": "node"}})"); }, "class"},
        {"LayoutUnknownKind", Kind::Layout, [] { return layoutWithRoot(R"({"kind": "teapot"})"); },
         "root.kind"},
        {"LayoutDeepNesting", Kind::Layout, [] { return layoutWithRoot(nestedNodes(200)); }, "nested deeper"},
        {"LayoutInvalidUtf8", Kind::Layout,
         [] { return layoutWithRoot("{\"kind\": \"node\", \"name\": \"caf\xC3\x28\"}"); }, "invalid JSON"},
        {"LayoutHugeFontSize", Kind::Layout,
         [] {
             // 1e400 is beyond the largest double, about 1.8e308, so the JSON parser gives up on
             // the number. That is why the expected text speaks of the JSON and not of the font
             // size.
             return layoutWithRoot(
                 R"({"kind": "node", "children": [{"kind": "label", "font": "Fonts/Test.ttf",
               "fontSize": 1e400, "text": "x"}]})");
         },
         "invalid JSON"},
        {"LayoutNegativeSize", Kind::Layout,
         [] { return layoutWithRoot(R"({"kind": "node", "contentSize": [-10, 20]})"); }, "root.contentSize"},
        {"LayoutHugeTag", Kind::Layout,
         [] { return layoutWithRoot(R"({"kind": "node", "tag": 99999999999999999999})"); }, "root.tag"},
        {"LayoutMissingFrame", Kind::Layout,
         [] {
             // The layout itself is sound, but its sheet has no frame of this name. The refusal
             // must give the path to the child, so that the node can be found in a large layout.
             return layoutWithRoot(
                 R"({"kind": "node", "children": [{"kind": "sprite", "frame": "nope.png"}]})");
         },
         "root.children[0].frame"},
        // --- sprite-sheet indexes -----------------------------------------------------------
        {"SheetEmpty", Kind::SheetIndex, [] { return std::string(); }, "empty file"},
        {"SheetTruncated", Kind::SheetIndex,
         [] {
             return half(sheetWith(VariantMap{{"a.png", frame(0, 0, 8, 8)}}));
         },
         "XML"},
        {"SheetBinaryGarbage", Kind::SheetIndex, [] { return garbage(5, 777); }, "not a property list"},
        {"SheetFramesAreAList", Kind::SheetIndex,
         [] {
             // Put together by hand, because sheetWith takes the frames as a map and cannot
             // express a list.
             return xml(Variant(VariantMap{{"texture", "Sheet.png"}, {"frames", VariantList{1}}}));
         },
         "\"frames\""},
        {"SheetTextureIsNumber", Kind::SheetIndex, [] { return sheetWith(VariantMap{}, Variant(5)); },
         "\"texture\""},
        {"SheetNegativePosition", Kind::SheetIndex,
         [] {
             return sheetWith(VariantMap{{"a.png", frame(-4, 0, 8, 8)}});
         },
         "negative position"},
        {"SheetHugeFrame", Kind::SheetIndex,
         [] {
             // The fixture's texture is 64 by 64, so a frame of this width cannot lie inside it.
             // The value also goes past the range of a 32-bit integer.
             return sheetWith(VariantMap{{"a.png", frame(0, 0, 1e12, 8)}});
         },
         "lies outside"},
        {"SheetEmptySize", Kind::SheetIndex,
         [] {
             // Only the width is zero; the height is fine, so each side has to be checked for
             // itself.
             return sheetWith(VariantMap{{"a.png", frame(0, 0, 0, 8)}});
         },
         "empty size"},
        {"SheetMissingTexture", Kind::SheetIndex,
         [] {
             // The index is in order, but the picture it names is in no folder of this test.
             return sheetWith(VariantMap{{"a.png", frame(0, 0, 8, 8)}}, Variant("Nowhere.png"));
         },
         "not found"},
        {"SheetFrameIsText", Kind::SheetIndex,
         [] {
             // Holds the same four numbers as a good frame, but as text, which must not be taken
             // for a dictionary.
             return sheetWith(VariantMap{{"a.png", Variant("0 0 8 8")}});
         },
         "not a dictionary"},
        {"SheetDeepNesting", Kind::SheetIndex, [] { return plistAround(nestedArrays(300)); },
         "nesting deeper"},
    };
    return table;
}

// Test names instead of byte dumps in failure messages.
void PrintTo(const BrokenAsset& asset, std::ostream* out) {
    *out << asset.name;
}

// Stands behind the class name that the layouts give for their root, so that a layout is not
// refused just because its class is unknown.
class BrokenScreenLoader : public engine::NodeLoader {
public:
    engine::Node* createNode() override { return engine::Layer::create(); }
};

// Gives each case a scratch folder with one good file of every kind, found first on the search
// paths. The test loads the good file, remembers what it sees, adds the broken one and compares.
class BrokenAssetTest : public ::testing::TestWithParam<BrokenAsset> {
protected:
    BrokenAssetTest() {
        folder_.write("BaseSlotItems.plist", shipped("DeluxSlotItems.plist"));
        folder_.write("Levels.plist", shipped("Levels.plist"));
        // A header is enough to give the sheet a size, 64 by 64, and that size is what frames are
        // measured against.
        folder_.write("Sheet.png", testsupport::pngHeader(64, 64));
        folder_.write("Sheet.plist", sheetWith(VariantMap{{"a.png", frame(0, 0, 16, 16)}}));
        folder_.write("Fonts/Test.ttf", "the recording renderer only needs the file");
        engine::NodeLoaderLibrary::getInstance().registerNodeLoader(
            "BrokenAssetScreen", engine::createAutoreleased<BrokenScreenLoader>());
    }
    ~BrokenAssetTest() override {
        // The library outlives the test, so the loader is taken out again and the next case can
        // register its own.
        engine::NodeLoaderLibrary::getInstance().unregisterNodeLoader("BrokenAssetScreen");
        // Runs in the destructor's body, when the members still exist, so that autoreleased nodes
        // go while the driver and the folder are there.
        engine::AutoreleasePool::current().drain();
    }

    // The refusal is one line: the file's name, then why.
    static void expectRefusal(const std::string& line, const std::string& file, const std::string& why,
                              const engine::LogCapture& log) {
        // A start and not merely a mention: the file name must open the line, followed by a colon.
        EXPECT_EQ(line.rfind(file + ": ", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        // The search begins behind the file name, so that a reason cannot be found inside the name
        // itself.
        EXPECT_NE(line.find(why, file.size()), std::string::npos) << line;
        // The returned line may end in a part that starts with " (and ", which the log need not
        // have. Without such a part find gives npos, and the whole line is looked up.
        EXPECT_TRUE(log.contains(line.substr(0, line.find(" (and ")))) << "not logged: " << line;
        // With this variable set, the refusals are printed so that their wording can be read
        // through.
        if (std::getenv("SHOW_REFUSALS")) std::printf("%s\n", line.c_str());
    }

    engine::testing::TestDriver driver_;
    testsupport::TempDir folder_;
    // Members are made in the order they stand, so the folder must come before this guard, which
    // takes its path. They go in reverse, so the search path is dropped before the folder.
    testsupport::SearchPathGuard paths_{folder_.path()};
    testsupport::StoreIsolation store_;
    testsupport::SeededRandomGuard random_{8};
};

TEST_P(BrokenAssetTest, IsRefusedWithOneLineNamingTheFileAndChangesNothing) {
    const BrokenAsset& asset = GetParam();
    const std::string bytes = asset.bytes();

    switch (asset.kind) {
        case Kind::Machine: {
            engine::RefPtr<SlotsDataManager> rules(SlotsDataManager::create());
            // A good machine comes first, so that there is something a failed load could spoil.
            ASSERT_TRUE(rules->loadSlots("Base").ok());
            const std::size_t symbols = rules->getSymbolTableSize();
            const int winChance = rules->getWinChance();
            const std::string label = rules->getRewardLabel("1", 10);
            folder_.write(kMachineFile, bytes);
            // Starts after the good load, so that the log holds only what the broken file causes.
            engine::LogCapture log;
            engine::Status loaded = rules->loadSlots("Broken");
            ASSERT_FALSE(loaded.ok());
            expectRefusal(loaded.error(), kMachineFile, asset.why, log);
            // Together with the three values below this shows that nothing was taken over halfway:
            // the name, the symbols, the win chance and the labels are still those of the good
            // machine.
            EXPECT_EQ(rules->getSpinPrefix(), "Base");
            EXPECT_EQ(rules->getSymbolTableSize(), symbols);
            EXPECT_EQ(rules->getWinChance(), winChance);
            EXPECT_EQ(rules->getRewardLabel("1", 10), label);
            break;
        }
        case Kind::Levels: {
            engine::RefPtr<SlotsDataManager> rules(SlotsDataManager::create());
            ASSERT_TRUE(rules->loadSlots("Base").ok());
            // Proves that the intact levels file has an effect, so that the empty table found
            // later is owed to the broken one.
            ASSERT_GT(rules->levelReuireToUnlockSlot(SlotGameSuperSpin), 0);
            // Replaces the fixture's good file under the same name, because the levels file has no
            // prefix that could tell the two apart.
            folder_.write("Levels.plist", bytes);
            engine::LogCapture log;
            // A levels file that cannot be used leaves the machine playable with an empty reward table.
            ASSERT_TRUE(rules->loadSlots("Base").ok());
            std::string refusal;
            for (const std::string& line : log.lines()) {
                // Several lines may begin with this file's name. The one with "not used" is passed
                // over, and the first of the others is taken as the refusal.
                if (line.rfind("Levels.plist: ", 0) == 0 && line.find("not used") == std::string::npos) {
                    refusal = line;
                    break;
                }
            }
            ASSERT_FALSE(refusal.empty()) << "no line names the levels file";
            expectRefusal(refusal, "Levels.plist", asset.why, log);
            // 1 << 30 is 1,073,741,824, a level no table reaches. If level 1 gets the same answer,
            // no reward of the broken file is in use.
            EXPECT_EQ(rules->getLevelUpReward(1), rules->getLevelUpReward(1 << 30));
            break;
        }
        case Kind::Layout: {
            engine::LayoutReader reader;
            ASSERT_TRUE(reader.readNodeFromString(kGoodLayout, "Good.json").ok());
            // The good layout has already brought in its sheet. The broken ones name that same
            // sheet or none, so the count has to stay the same.
            const std::size_t frames = engine::SpriteFrameCache::getInstance().size();
            folder_.write(kLayoutFile, bytes);
            engine::LogCapture log;
            engine::Result<engine::Node*> read = reader.readNodeFromFile(kLayoutFile);
            ASSERT_FALSE(read.ok());
            expectRefusal(read.error(), kLayoutFile, asset.why, log);
            EXPECT_EQ(engine::SpriteFrameCache::getInstance().size(), frames);
            break;
        }
        case Kind::SheetIndex: {
            engine::SpriteFrameCache& cache = engine::SpriteFrameCache::getInstance();
            ASSERT_TRUE(cache.addSpriteFramesWithFile("Sheet.plist").ok());
            const std::size_t frames = cache.size();
            folder_.write(kSheetFile, bytes);
            engine::LogCapture log;
            engine::Status added = cache.addSpriteFramesWithFile(kSheetFile);
            ASSERT_FALSE(added.ok());
            expectRefusal(added.error(), kSheetFile, asset.why, log);
            EXPECT_EQ(cache.size(), frames);
            // A refused index must not be remembered as loaded, even though the file was found and
            // read.
            EXPECT_FALSE(cache.isSpriteFramesWithFileLoaded(kSheetFile));
            // Most broken indexes name a frame "a.png" too, so this also shows that the good frame
            // was not removed along with the refused one.
            EXPECT_NE(cache.getSpriteFrameByName("a.png"), nullptr);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenAssetTest, ::testing::ValuesIn(brokenAssets()),
                         [](const ::testing::TestParamInfo<BrokenAsset>& instance) {
                             // Names each test after its row, so that one case can be picked out
                             // by name; otherwise the cases would only be numbered.
                             return std::string(instance.param.name);
                         });

// Machine content the game plays by its own rules: the file loads with a warning.
struct WarnedMachine {
    const char* name;
    // Edits the shipped machine in place, and the test then writes the result as the broken file's
    // content.
    std::function<void(VariantMap&)> change;
    // Text the warning must hold after the file name.
    const char* why;
};

VariantMap& entry(VariantMap& machine, const char* table, const char* key) {
    // Hands out a reference into the machine, so that a change to the entry takes effect without
    // storing a copy back.
    return machine[table].asMap()[key].asMap();
}

const std::vector<WarnedMachine>& warnedMachines() {
    static const std::vector<WarnedMachine> table = {
        {"LabelNamingNoReward", [](VariantMap& m) { m["RewardLabel"].asMap()["3"] = "2_4_6"; },
         "\"RewardLabel\".\"3\": \"2_4_6\" is not a key of \"Rewards\"; the label shows 0"},
        {"LabelMissing", [](VariantMap& m) { m["RewardLabel"].asMap().erase("5"); },
         "\"RewardLabel\".\"5\": missing"},
        {"LabelBeyondThePayTable", [](VariantMap& m) { m["RewardLabel"].asMap()["8"] = "4_4_4"; },
         "\"RewardLabel\".\"8\": labels are numbered \"1\" to \"7\""},
        {"RewardWithoutName", [](VariantMap& m) { entry(m, "Rewards", "4_4_4").erase("name"); },
         "\"Rewards\".\"4_4_4\".\"name\": missing"},
        {"RewardKeyNoLineFinds",
         [](VariantMap& m) {
             // The new reward has both its multiplier and its name, so the form of its key is the
             // only thing to warn about.
             m["Rewards"].asMap()["cherries"] = VariantMap{{"multiplier", 3}, {"name", "Cherries"}};
         },
         "\"Rewards\".\"cherries\": a key is three identifiers"},
        {"MisspeltSymbolField", [](VariantMap& m) { entry(m, "SlotItems", "4")["multipler"] = 2; },
         "\"SlotItems\".\"4\".\"multipler\": unknown symbol field"},
    };
    return table;
}

void PrintTo(const WarnedMachine& machine, std::ostream* out) {
    *out << machine.name;
}

class WarnedMachineTest : public ::testing::TestWithParam<WarnedMachine> {
protected:
    // The levels file is supplied intact, because the test allows a single line in the log and
    // that one must be about the machine.
    WarnedMachineTest() { folder_.write("Levels.plist", shipped("Levels.plist")); }
    ~WarnedMachineTest() override { engine::AutoreleasePool::current().drain(); }

    testsupport::TempDir folder_;
    // Takes the folder's path and so has to stand after it.
    testsupport::SearchPathGuard paths_{folder_.path()};
    testsupport::StoreIsolation store_;
};

TEST_P(WarnedMachineTest, LoadsWithOneWarningLineNamingTheFile) {
    const WarnedMachine& machine = GetParam();
    engine::RefPtr<SlotsDataManager> rules(SlotsDataManager::create());
    folder_.write(kMachineFile, machineWith(machine.change));
    engine::LogCapture log;
    engine::Status loaded = rules->loadSlots("Broken");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // The new prefix shows that the machine really was taken over, in contrast to a refused one,
    // which leaves the old prefix standing.
    EXPECT_EQ(rules->getSpinPrefix(), "Broken");
    // The shipped machine's value. None of the changes in the table touches it, so it shows that
    // the rest of the file was read as well.
    EXPECT_EQ(rules->getWinChance(), 30);
    // Must be an assertion that stops the test, since front() below may not be called on an empty
    // list.
    ASSERT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
    const std::string& line = log.lines().front();
    const std::string start = std::string("warning: ") + kMachineFile + ": ";
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    // Looks only behind the prefix and the file name, so that the reason has to be in the message
    // itself.
    EXPECT_NE(line.find(machine.why, start.size()), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Table, WarnedMachineTest, ::testing::ValuesIn(warnedMachines()),
                         [](const ::testing::TestParamInfo<WarnedMachine>& instance) {
                             return std::string(instance.param.name);
                         });

}  // namespace
