#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "MachineValidator.h"
#include "ValidatorFixtures.h"

namespace {

using engine::Variant;
using engine::VariantList;
using engine::VariantMap;
using fixtures::validMachine;

const char* kFile = "TestSlotItems.plist";

// The first machine's file as read at creation: "Bets" required too.
MachineFileRequirements atCreation() {
    MachineFileRequirements requirements;
    requirements.bets = true;
    return requirements;
}

// Both lists, each line marked, so a failure shows which finding went where.
std::string joined(const FileFindings& findings) {
    std::string out;
    for (const auto& line : findings.refusals) out += "refuses: " + line + "\n";
    for (const auto& line : findings.warnings) out += "warns: " + line + "\n";
    return out;
}

VariantMap& items(VariantMap& m) {
    return m["SlotItems"].asMap();
}
VariantMap& rewards(VariantMap& m) {
    return m["Rewards"].asMap();
}
VariantList& reel(VariantMap& m, const char* index) {
    return m["ReelMap"].asMap()[index].asList();
}

// Every symbol wild and every blank nudged onto the symbol above: each line is a line of one kind.
void makeEveryLineWin(VariantMap& m) {
    for (auto& [id, entry] : items(m)) {
        entry.asMap()["wild"] = true;
        entry.asMap()["nudge"] = -1;
    }
    items(m)["16"].asMap()["type"] = 16;
    rewards(m)["16_16_16"] = VariantMap{{"multiplier", 1}, {"chance", 100}, {"name", "Free"}};
}

TEST(MachineValidator, ValidFixturePasses) {
    EXPECT_EQ(joined(validateMachineFile(kFile, validMachine(), atCreation())), "");
}

struct Accepted {
    const char* name;
    std::function<void(VariantMap&)> mutate;
    MachineFileRequirements requirements;
};

// Values the loaders read correctly through the Variant conversions must not be refused.
TEST(MachineValidator, AcceptsEquivalentForms) {
    MachineFileRequirements loading;  // "WinChance" required, "Bets" not
    std::vector<Accepted> cases = {
        {"integer as decimal text", [](VariantMap& m) { m["WinChance"] = "30"; }, atCreation()},
        {"negative text for nudge", [](VariantMap& m) { items(m)["10"].asMap()["nudge"] = "-1"; },
         atCreation()},
        {"whole real as integer", [](VariantMap& m) { rewards(m)["4_4_4"].asMap()["multiplier"] = 5.0; },
         atCreation()},
        {"boolean as text", [](VariantMap& m) { items(m)["2"].asMap()["wild"] = "YES"; }, atCreation()},
        {"boolean as 0/1", [](VariantMap& m) { items(m)["6"].asMap()["isBar"] = 1; }, atCreation()},
        {"no Bets where not required", [](VariantMap& m) { m.erase("Bets"); }, loading},
        {"no WinChance where not required", [](VariantMap& m) { m.erase("WinChance"); },
         MachineFileRequirements{false, false, 0}},
        {"WinChance 100 without losing lines",
         [](VariantMap& m) {
             makeEveryLineWin(m);
             // With every symbol wild a line of bars is a line of one kind, never "any_bars".
             rewards(m).erase("any_bars");
             m["RewardLabel"].asMap()["7"] = "16_16_16";
             m["WinChance"] = 100;
         },
         loading},
        // Keys may name blanks (strip 1 12 3 4 ... 11 10 13 14 15 16): such a blank is a stop of its own,
        // not one of the blanks that no key tells apart.
        {"keys naming blanks are won and drawn",
         [](VariantMap& m) {
             VariantMap named{{"multiplier", 1}, {"chance", 100}, {"isBigWin", true}, {"name", "Blank line"}};
             for (const char* key : {"13_12_12", "12_3_12", "12_12_15", "11_12_12"}) rewards(m)[key] = named;
         },
         atCreation()},
    };
    for (auto& c : cases) {
        VariantMap m = validMachine();
        c.mutate(m);
        EXPECT_EQ(joined(validateMachineFile(kFile, m, c.requirements)), "") << c.name;
    }
}

struct Broken {
    const char* name;
    std::function<void(VariantMap&)> mutate;
    const char* finding;
};

TEST(MachineValidator, RefusesEachBrokenCase) {
    const std::vector<Broken> cases = {
        // required keys and kinds
        {"no reel map", [](VariantMap& m) { m.erase("ReelMap"); }, "\"ReelMap\": missing"},
        {"no symbols", [](VariantMap& m) { m.erase("SlotItems"); }, "\"SlotItems\": missing"},
        {"no rewards", [](VariantMap& m) { m.erase("Rewards"); }, "\"Rewards\": missing"},
        {"no labels", [](VariantMap& m) { m.erase("RewardLabel"); }, "\"RewardLabel\": missing"},
        {"no win chance", [](VariantMap& m) { m.erase("WinChance"); }, "\"WinChance\": missing"},
        {"no bets", [](VariantMap& m) { m.erase("Bets"); }, "\"Bets\": missing"},
        {"reel map as text", [](VariantMap& m) { m["ReelMap"] = "0,1,2"; },
         "\"ReelMap\": must be a dictionary, found the string \"0,1,2\""},
        {"rewards as array", [](VariantMap& m) { m["Rewards"] = VariantList{}; },
         "\"Rewards\": must be a dictionary, found an array"},
        {"win chance not a number", [](VariantMap& m) { m["WinChance"] = "thirty"; },
         "\"WinChance\": must be an integer, found the string \"thirty\""},
        {"win chance with trailing text", [](VariantMap& m) { m["WinChance"] = "30%"; },
         "\"WinChance\": must be an integer"},
        {"win chance fractional", [](VariantMap& m) { m["WinChance"] = 30.5; },
         "\"WinChance\": must be an integer"},
        {"win chance over 100", [](VariantMap& m) { m["WinChance"] = 101; },
         "\"WinChance\": must be 0 to 100, found 101"},
        {"win chance negative", [](VariantMap& m) { m["WinChance"] = -1; },
         "\"WinChance\": must be 0 to 100, found -1"},
        // reels
        {"reel key that reads as reel 0",
         [](VariantMap& m) { m["ReelMap"].asMap()["first"] = VariantList{}; },
         "\"ReelMap\".\"first\": the reels are \"0\", \"1\" and \"2\" only; this key reads as reel 0"},
        {"reel key with leading zero",
         [](VariantMap& m) {
             auto& map = m["ReelMap"].asMap();
             map["01"] = map["1"];
             map.erase("1");
         },
         "\"ReelMap\".\"1\": missing"},
        {"empty reel", [](VariantMap& m) { reel(m, "1").clear(); }, "\"ReelMap\".\"1\": empty reel"},
        {"reel not an array", [](VariantMap& m) { m["ReelMap"].asMap()["1"] = 12; },
         "\"ReelMap\".\"1\": must be an array of symbol identifiers, found the integer 12"},
        {"strip too long",
         [](VariantMap& m) {
             auto& r = reel(m, "2");
             while (r.size() < 14) r.push_back(4);
         },
         "\"ReelMap\".\"2\": strip of 28 positions, at most 26"},
        {"strip too short",
         [](VariantMap& m) {
             reel(m, "0") = VariantList{12, 4};
         },
         "\"ReelMap\".\"0\": strip of 4 positions, at least 6"},
        {"odd identifier on a reel", [](VariantMap& m) { reel(m, "0")[1] = 7; },
         "\"ReelMap\".\"0\"[1]: identifier 7 is odd"},
        {"zero on a reel", [](VariantMap& m) { reel(m, "0")[1] = 0; },
         "\"ReelMap\".\"0\"[1]: identifier 0 is the null"},
        {"negative on a reel", [](VariantMap& m) { reel(m, "2")[3] = -4; },
         "\"ReelMap\".\"2\"[3]: identifier -4 is negative"},
        {"undefined on a reel", [](VariantMap& m) { reel(m, "1")[2] = 18; },
         "\"ReelMap\".\"1\"[2]: identifier 18 is not defined in \"SlotItems\""},
        {"text on a reel", [](VariantMap& m) { reel(m, "1")[2] = "six"; },
         "\"ReelMap\".\"1\"[2]: must be an integer"},
        {"huge on a reel", [](VariantMap& m) { reel(m, "1")[2] = int64_t{1} << 40; },
         "\"ReelMap\".\"1\"[2]: identifier 1099511627776 does not fit 32 bits"},
        {"no 12 on a reel", [](VariantMap& m) { reel(m, "1")[0] = 4; },
         "\"ReelMap\".\"1\": identifier 12 is missing; the slot screen starts on 12_12_12"},
        // symbols
        {"odd symbol key", [](VariantMap& m) { items(m)["7"] = VariantMap{}; },
         "\"SlotItems\".\"7\": identifier is odd"},
        {"symbol key with leading zero", [](VariantMap& m) { items(m)["04"] = VariantMap{}; },
         "\"SlotItems\".\"04\": identifiers are even positive numbers in decimal; this key reads as 4"},
        {"symbol key with a sign",
         [](VariantMap& m) {
             items(m)["+18"] = VariantMap{{"type", 18}};
         },
         "\"SlotItems\".\"+18\": identifiers are even positive numbers in decimal; this key reads as 18"},
        {"symbol not a dictionary", [](VariantMap& m) { items(m)["4"] = 4; },
         "\"SlotItems\".\"4\": must be a dictionary, found the integer 4"},
        {"nudge out of range", [](VariantMap& m) { items(m)["10"].asMap()["nudge"] = 2; },
         "\"SlotItems\".\"10\".\"nudge\": must be -1, 0 or 1, found 2"},
        {"symbol multiplier zero", [](VariantMap& m) { items(m)["2"].asMap()["multiplier"] = 0; },
         "\"SlotItems\".\"2\".\"multiplier\": must be 1 to 2147483647, found 0"},
        {"negative free-spin count", [](VariantMap& m) { items(m)["16"].asMap()["freeSpinCount"] = -3; },
         "\"SlotItems\".\"16\".\"freeSpinCount\": must be 0 to 2147483647, found -3"},
        {"boolean as random text", [](VariantMap& m) { items(m)["2"].asMap()["wild"] = "maybe"; },
         "\"SlotItems\".\"2\".\"wild\": must be a boolean, found the string \"maybe\""},
        {"boolean as 2", [](VariantMap& m) { items(m)["6"].asMap()["isBar"] = 2; },
         "\"SlotItems\".\"6\".\"isBar\": must be a boolean"},
        {"negative kind", [](VariantMap& m) { items(m)["4"].asMap()["type"] = -4; },
         "\"SlotItems\".\"4\".\"type\": must be 0 to 2147483647, found -4"},
        {"sound climbing out of its folder",
         [](VariantMap& m) { items(m)["2"].asMap()["sound"] = "../../secret"; },
         "\"SlotItems\".\"2\".\"sound\": \"../../secret\" is not a plain sound name"},
        {"sound not text", [](VariantMap& m) { items(m)["2"].asMap()["sound"] = 3; },
         "\"SlotItems\".\"2\".\"sound\": must be a string"},
        // rewards
        {"reward not a dictionary", [](VariantMap& m) { rewards(m)["4_4_4"] = 5; },
         "\"Rewards\".\"4_4_4\": must be a dictionary, found the integer 5"},
        {"reward without multiplier", [](VariantMap& m) { rewards(m)["4_4_4"].asMap().erase("multiplier"); },
         "\"Rewards\".\"4_4_4\".\"multiplier\": missing"},
        {"negative reward multiplier", [](VariantMap& m) { rewards(m)["4_4_4"].asMap()["multiplier"] = -5; },
         "\"Rewards\".\"4_4_4\".\"multiplier\": must be 0 to 2147483647, found -5"},
        {"reward multiplier beyond 32 bits",
         [](VariantMap& m) { rewards(m)["4_4_4"].asMap()["multiplier"] = int64_t{1} << 33; },
         "\"Rewards\".\"4_4_4\".\"multiplier\": must be 0 to 2147483647, found 8589934592"},
        {"pay overflowing at the largest bet",
         [](VariantMap& m) { rewards(m)["12_12_12"].asMap()["multiplier"] = 10000000; },
         "\"Rewards\".\"12_12_12\".\"multiplier\": 10000000 x bet 50 x line multiplier 8 exceeds 2147483647"},
        // Decimal text past 64 bits is clamped while it is read, and shown clamped; 10 x 2^63 + 30 is not 30.
        {"integer text past 64 bits", [](VariantMap& m) { m["WinChance"] = "92233720368547758110"; },
         "\"WinChance\": must be 0 to 100, found 1000000000000000000"},
        {"negative integer text past 64 bits",
         [](VariantMap& m) { rewards(m)["4_4_4"].asMap()["multiplier"] = "-" + std::string(25, '8'); },
         "\"Rewards\".\"4_4_4\".\"multiplier\": must be 0 to 2147483647, found -1000000000000000000"},
        {"chance over 100", [](VariantMap& m) { rewards(m)["4_4_4"].asMap()["chance"] = 101; },
         "\"Rewards\".\"4_4_4\".\"chance\": must be 0 to 100, found 101"},
        {"reachable reward without chance",
         [](VariantMap& m) { rewards(m)["4_4_4"].asMap().erase("chance"); },
         "\"Rewards\".\"4_4_4\".\"chance\": missing; a win can reach this key"},
        {"reachable through a wild only",
         [](VariantMap& m) {
             // 16 becomes a kind whose only lines need wilds and 16s; its entry lacks "chance".
             items(m)["16"].asMap()["type"] = 16;
             rewards(m)["16_16_16"] = VariantMap{{"multiplier", 3}};
         },
         "\"Rewards\".\"16_16_16\".\"chance\": missing"},
        {"name not text", [](VariantMap& m) { rewards(m)["4_4_4"].asMap()["name"] = VariantList{}; },
         "\"Rewards\".\"4_4_4\".\"name\": must be a string, found an array"},
        // labels
        {"label not text", [](VariantMap& m) { m["RewardLabel"].asMap()["3"] = 12; },
         "\"RewardLabel\".\"3\": must be a string naming a key of \"Rewards\""},
        // bets
        {"no bet steps", [](VariantMap& m) { m["Bets"] = VariantList{}; }, "\"Bets\": no bet steps"},
        {"bets not an array", [](VariantMap& m) { m["Bets"] = 25; }, "\"Bets\": must be an array of bets"},
        {"bet not a number", [](VariantMap& m) { m["Bets"].asList()[1] = "five"; },
         "\"Bets\"[1]: must be an integer"},
        {"bet zero", [](VariantMap& m) { m["Bets"].asList()[0] = 0; }, "\"Bets\"[0]: must be a positive bet"},
        // outcome selection
        {"no win possible",
         [](VariantMap& m) {
             for (auto& [key, entry] : rewards(m)) entry.asMap()["chance"] = 0;
         },
         "\"WinChance\": 30, but no stop combination earns a key a win accepts"},
        {"no loss possible", [](VariantMap& m) { makeEveryLineWin(m); },
         "every stop combination earns a key; losses would redraw forever"},
        {"no win during free spins",
         [](VariantMap& m) {
             // Only the free-spin symbol can make a line; free spins never show it.
             for (auto& [key, entry] : rewards(m)) entry.asMap()["chance"] = 0;
             items(m)["16"].asMap()["type"] = 16;
             rewards(m)["16_16_16"] = VariantMap{{"multiplier", 1}, {"chance", 100}};
         },
         "without free-spin symbols no combination wins; free spins would redraw forever"},
    };
    for (const auto& c : cases) {
        VariantMap m = validMachine();
        c.mutate(m);
        FileFindings findings = validateMachineFile(kFile, m, atCreation());
        EXPECT_THAT(findings.refusals, testing::Contains(testing::HasSubstr(c.finding))) << c.name << "\n"
                                                                                         << joined(findings);
        for (const auto& line : findings.refusals) {
            EXPECT_EQ(line.rfind(std::string(kFile) + ": ", 0), 0u) << c.name << ": " << line;
        }
    }
}

struct Warned {
    const char* name;
    std::function<void(VariantMap&)> mutate;
    const char* finding;
    MachineFileRequirements requirements = atCreation();
};

// Content the game plays by its own rules: reported, but the file is not refused for it.
TEST(MachineValidator, WarnsOfContentTheGameHandles) {
    MachineFileRequirements byPrefix;  // "Bets" is not read
    const std::vector<Warned> cases = {
        // labels: a label without a reward shows 0
        {"label naming no reward", [](VariantMap& m) { m["RewardLabel"].asMap()["3"] = "16_16_16"; },
         "\"RewardLabel\".\"3\": \"16_16_16\" is not a key of \"Rewards\"; the label shows 0"},
        {"label naming a key in another form", [](VariantMap& m) { m["RewardLabel"].asMap()["2"] = "2-2-2"; },
         "\"RewardLabel\".\"2\": \"2-2-2\" is not a key of \"Rewards\""},
        {"six labels", [](VariantMap& m) { m["RewardLabel"].asMap().erase("5"); },
         "\"RewardLabel\".\"5\": missing; the pay table shows seven labels, this one 0"},
        {"no labels at all", [](VariantMap& m) { m["RewardLabel"] = VariantMap{}; },
         "\"RewardLabel\".\"1\": missing"},
        {"label 8", [](VariantMap& m) { m["RewardLabel"].asMap()["8"] = "4_4_4"; },
         "\"RewardLabel\".\"8\": labels are numbered \"1\" to \"7\"; the pay table never shows this one"},
        {"label 0", [](VariantMap& m) { m["RewardLabel"].asMap()["0"] = "4_4_4"; },
         "\"RewardLabel\".\"0\": labels are"},
        // rewards: a key without an entry pays 0, an entry no line finds is never paid
        {"reachable kind without entry", [](VariantMap& m) { rewards(m).erase("14_14_14"); },
         "\"Rewards\".\"14_14_14\": a win can reach this key, but it has no entry and pays 0"},
        {"entry nobody can win",
         [](VariantMap& m) {
             rewards(m)["4_6_18"] = VariantMap{{"multiplier", 1}, {"name", "Never"}};
         },
         "\"Rewards\".\"4_6_18\": no stop combination can win this key"},
        {"key in another form",
         [](VariantMap& m) {
             rewards(m)["cherries"] = VariantMap{{"multiplier", 1}, {"name", "Cherries"}};
         },
         "\"Rewards\".\"cherries\": a key is three identifiers"},
        {"key of two numbers",
         [](VariantMap& m) {
             rewards(m)["4_4"] = VariantMap{{"multiplier", 1}, {"name", "Two"}};
         },
         "\"Rewards\".\"4_4\": a key is three identifiers"},
        {"key that never matches",
         [](VariantMap& m) {
             rewards(m)["04_4_4"] = VariantMap{{"multiplier", 1}, {"name", "Padded"}};
         },
         "\"Rewards\".\"04_4_4\": a key is three identifiers"},
        {"big win on a key never drawn",
         [](VariantMap& m) { rewards(m)["any_bars"].asMap()["isBigWin"] = true; },
         "\"Rewards\".\"any_bars\".\"isBigWin\": has no effect"},
        {"reward without a name", [](VariantMap& m) { rewards(m)["4_4_4"].asMap().erase("name"); },
         "\"Rewards\".\"4_4_4\".\"name\": missing"},
        {"misspelt reward field", [](VariantMap& m) { rewards(m)["4_4_4"].asMap()["chanse"] = 5; },
         "\"Rewards\".\"4_4_4\".\"chanse\": unknown reward field; the game ignores it"},
        // symbols: fields the game ignores or that have no effect
        {"misspelt symbol field", [](VariantMap& m) { items(m)["4"].asMap()["multipler"] = 2; },
         "\"SlotItems\".\"4\".\"multipler\": unknown symbol field; the game ignores it"},
        {"free spin without count", [](VariantMap& m) { items(m)["16"].asMap().erase("freeSpinCount"); },
         "\"SlotItems\".\"16\": \"freeSpin\" is set without a positive \"freeSpinCount\"; it gives no free "
         "spins"},
        {"special without free spin", [](VariantMap& m) { items(m)["4"].asMap()["specialFreeSpin"] = true; },
         "\"SlotItems\".\"4\": \"specialFreeSpin\" is set without \"freeSpin\"; it has no effect"},
        {"symbol key not a number",
         [](VariantMap& m) {
             items(m)["cherry"] = VariantMap{{"type", 4}};
         },
         "\"SlotItems\".\"cherry\": identifiers are even positive numbers in decimal; this key reads as 0"},
        {"symbol key zero",
         [](VariantMap& m) {
             items(m)["0"] = VariantMap{{"wild", true}};
         },
         "\"SlotItems\".\"0\": identifiers are"},
        {"negative symbol key", [](VariantMap& m) { items(m)["-4"] = VariantMap{}; },
         "\"SlotItems\".\"-4\": identifiers are even positive numbers in decimal; no reel can show -4"},
        // keys no reel reads
        {"fourth reel",
         [](VariantMap& m) {
             m["ReelMap"].asMap()["3"] = VariantList{12, 4, 6};
         },
         "\"ReelMap\".\"3\": the reels are \"0\", \"1\" and \"2\" only; no reel shows this list"},
        {"broken bets where they are not read",
         [](VariantMap& m) {
             m["Bets"] = VariantList{0, "five"};
         },
         "\"Bets\"[0]: must be a positive bet", byPrefix},
    };
    for (const auto& c : cases) {
        VariantMap m = validMachine();
        c.mutate(m);
        FileFindings findings = validateMachineFile(kFile, m, c.requirements);
        EXPECT_THAT(findings.refusals, testing::IsEmpty()) << c.name << "\n" << joined(findings);
        EXPECT_THAT(findings.warnings, testing::Contains(testing::HasSubstr(c.finding))) << c.name << "\n"
                                                                                         << joined(findings);
        for (const auto& line : findings.warnings) {
            EXPECT_EQ(line.rfind(std::string(kFile) + ": ", 0), 0u) << c.name << ": " << line;
        }
    }
}

TEST(MachineValidator, OverflowUsesTheRequiredLargestBet) {
    VariantMap m = validMachine();
    m.erase("Bets");
    rewards(m)["12_12_12"].asMap()["multiplier"] = 300000;
    MachineFileRequirements requirements;
    requirements.largestBet = 500;  // 300000 x 500 x 8 = 1.2e9 fits
    EXPECT_EQ(joined(validateMachineFile(kFile, m, requirements)), "");
    requirements.largestBet = 1000;  // 2.4e9 does not
    EXPECT_THAT(validateMachineFile(kFile, m, requirements).refusals,
                testing::Contains(testing::HasSubstr("300000 x bet 1000 x line multiplier 8 exceeds")));
    requirements.largestBet = 0;  // no bets anywhere: the assumed bet applies
    EXPECT_THAT(validateMachineFile(kFile, m, requirements).refusals,
                testing::Contains(testing::HasSubstr("x bet " + std::to_string(kAssumedLargestBet) + " x")));
}

TEST(MachineValidator, KeysInFindingsAreShownOnOneLine) {
    VariantMap m = validMachine();
    items(m)["4\n\"x"] = VariantMap{};
    items(m)["x\ty"] = VariantMap{};  // reads as 0: only a warning
    FileFindings findings = validateMachineFile(kFile, m, atCreation());
    EXPECT_THAT(findings.refusals,
                testing::Contains(testing::HasSubstr("\"SlotItems\".\"4\\x0a\\\"x\": identifiers are")));
    EXPECT_THAT(findings.warnings,
                testing::Contains(testing::HasSubstr("\"SlotItems\".\"x\\x09y\": identifiers are")));
    for (const auto& line : findings.refusals) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    for (const auto& line : findings.warnings) EXPECT_EQ(line.find('\t'), std::string::npos) << line;
}

// Any value anywhere replaced by something of a wrong kind is reported at that place, without a crash.
TEST(MachineValidator, EveryPlaceRefusesWrongKinds) {
    const Variant root(validMachine());
    const std::vector<Variant> replacements = {
        fixtures::nestedList(200),
        Variant(int64_t{INT64_MAX}),
        Variant(int64_t{INT64_MIN}),
        Variant(std::nan("")),
        Variant(1e300),
    };
    for (const auto& path : fixtures::allPaths(root)) {
        for (const auto& replacement : replacements) {
            Variant broken = root;
            fixtures::at(broken, path) = replacement;
            FileFindings findings = validateMachineFile(kFile, broken.asMap(), atCreation());
            EXPECT_THAT(findings.refusals, testing::Contains(testing::HasSubstr(fixtures::shown(path))))
                << fixtures::shown(path) << " replaced by " << replacement.asString() << "\n"
                << joined(findings);
        }
    }
}

TEST(MachineValidator, HugeContentIsReportedBriefly) {
    VariantMap m = validMachine();
    VariantList longReel(100000, Variant(7));
    reel(m, "0") = longReel;
    auto& labels = m["RewardLabel"].asMap();
    for (int n = 8; n < 1000; ++n) labels[std::to_string(n)] = "4_4_4";
    FileFindings findings = validateMachineFile(kFile, m, atCreation());
    // Warnings cannot crowd out a refusal: each list is cut on its own.
    for (const auto* lines : {&findings.refusals, &findings.warnings}) {
        EXPECT_LE(lines->size(), 101u);
        ASSERT_FALSE(lines->empty());
        EXPECT_THAT(lines->back(), testing::HasSubstr("further findings"));
    }
    EXPECT_THAT(findings.refusals,
                testing::Contains(testing::HasSubstr("strip of 200000 positions, at most 26")));
}

}  // namespace
