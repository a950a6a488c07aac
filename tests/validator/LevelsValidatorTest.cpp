#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "MachineValidator.h"
#include "ValidatorFixtures.h"

namespace {

using engine::Variant;
using engine::VariantList;
using engine::VariantMap;
using fixtures::validLevels;

const char* kFile = "Levels.plist";

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

VariantMap& points(VariantMap& m) {
    return m["LevelPoints"].asMap();
}
VariantMap& rewards(VariantMap& m) {
    return m["LevelReward"].asMap();
}

TEST(LevelsValidator, ValidFixturePasses) {
    EXPECT_EQ(joined(validateLevelsFile(kFile, validLevels())), "");
    VariantMap textual = validLevels();
    points(textual)["3"] = "800";  // read through the Variant conversions
    rewards(textual)["1"].asMap()["value"] = "100";
    EXPECT_EQ(joined(validateLevelsFile(kFile, textual)), "");
}

struct Broken {
    const char* name;
    std::function<void(VariantMap&)> mutate;
    const char* finding;
};

TEST(LevelsValidator, ReportsEachBrokenCase) {
    const std::vector<Broken> cases = {
        {"no points", [](VariantMap& m) { m.erase("LevelPoints"); }, "\"LevelPoints\": missing"},
        {"no rewards", [](VariantMap& m) { m.erase("LevelReward"); }, "\"LevelReward\": missing"},
        {"points as array",
         [](VariantMap& m) {
             m["LevelPoints"] = VariantList{0, 500};
         },
         "\"LevelPoints\": must be a dictionary, found an array"},
        {"rewards empty", [](VariantMap& m) { m["LevelReward"] = VariantMap{}; },
         "\"LevelReward\": no levels"},
        {"gap in points", [](VariantMap& m) { points(m).erase("4"); },
         "\"LevelPoints\": keys must be \"1\" to \"N\" without gaps, \"4\" is missing"},
        {"gap in rewards", [](VariantMap& m) { rewards(m)["8"] = rewards(m)["1"]; },
         "\"LevelReward\": keys must be \"1\" to \"N\" without gaps, \"7\" is missing"},
        {"rewards not starting at 1", [](VariantMap& m) { rewards(m).erase("1"); },
         "\"LevelReward\": keys must be \"1\" to \"N\" without gaps, \"1\" is missing"},
        {"key not a number", [](VariantMap& m) { points(m)["seven"] = 100; },
         "\"LevelPoints\".\"seven\": keys must be level numbers"},
        {"key zero", [](VariantMap& m) { points(m)["0"] = 100; },
         "\"LevelPoints\".\"0\": keys must be level numbers"},
        {"key with leading zero", [](VariantMap& m) { rewards(m)["07"] = rewards(m)["1"]; },
         "\"LevelReward\".\"07\": keys must be level numbers"},
        {"negative points", [](VariantMap& m) { points(m)["3"] = -800; },
         "\"LevelPoints\".\"3\": must be 0 to 2147483647 points, found -800"},
        {"points not a number", [](VariantMap& m) { points(m)["3"] = "lots"; },
         "\"LevelPoints\".\"3\": must be an integer, found the string \"lots\""},
        {"points beyond a 32-bit total",
         [](VariantMap& m) {
             points(m)["5"] = 2000000000;
             points(m)["6"] = 2000000000;
         },
         "\"LevelPoints\": the points add up to 4000002300"},
        {"reward not a dictionary", [](VariantMap& m) { rewards(m)["4"] = "credit"; },
         "\"LevelReward\".\"4\": must be a dictionary, found the string \"credit\""},
        {"reward without type", [](VariantMap& m) { rewards(m)["4"].asMap().erase("type"); },
         "\"LevelReward\".\"4\".\"type\": missing"},
        {"reward of unknown type", [](VariantMap& m) { rewards(m)["4"].asMap()["type"] = "coins"; },
         "\"LevelReward\".\"4\".\"type\": \"coins\" is neither \"credit\" nor \"machineUnlock\""},
        {"type not text", [](VariantMap& m) { rewards(m)["4"].asMap()["type"] = 1; },
         "\"LevelReward\".\"4\".\"type\": must be a string"},
        {"credit without value", [](VariantMap& m) { rewards(m)["4"].asMap().erase("value"); },
         "\"LevelReward\".\"4\".\"value\": missing"},
        {"negative credit", [](VariantMap& m) { rewards(m)["4"].asMap()["value"] = -200; },
         "\"LevelReward\".\"4\".\"value\": must be 0 to 2147483647 credits, found -200"},
        {"credit not a number", [](VariantMap& m) { rewards(m)["4"].asMap()["value"] = "200 coins"; },
         "\"LevelReward\".\"4\".\"value\": must be an integer"},
        {"three unlocks",
         [](VariantMap& m) {
             rewards(m)["6"] = VariantMap{{"type", "credit"}, {"value", 5}};
         },
         "\"LevelReward\": 3 \"machineUnlock\" levels; the four locked machines need one each"},
    };
    for (const auto& c : cases) {
        VariantMap m = validLevels();
        c.mutate(m);
        auto findings = validateLevelsFile(kFile, m);
        EXPECT_THAT(findings, testing::Contains(testing::HasSubstr(c.finding))) << c.name << "\n"
                                                                                << joined(findings);
    }
}

TEST(LevelsValidator, EveryPlaceRefusesWrongKinds) {
    const Variant root(validLevels());
    const std::vector<Variant> replacements = {fixtures::nestedList(200), Variant(int64_t{INT64_MIN}),
                                               Variant(std::nan("")), Variant(VariantMap{{"x", Variant()}})};
    for (const auto& path : fixtures::allPaths(root)) {
        for (const auto& replacement : replacements) {
            Variant broken = root;
            fixtures::at(broken, path) = replacement;
            auto findings = validateLevelsFile(kFile, broken.asMap());
            EXPECT_THAT(findings, testing::Contains(testing::HasSubstr(fixtures::shown(path))))
                << fixtures::shown(path) << "\n"
                << joined(findings);
        }
    }
}

TEST(LevelsValidator, ManyLevelsWithOneGapAreJudgedQuickly) {
    VariantMap m = validLevels();
    // A key far beyond the others must not make the check walk up to it.
    points(m)["2000000000"] = 5;
    EXPECT_THAT(validateLevelsFile(kFile, m), testing::Contains(testing::HasSubstr("\"7\" is missing")));
}

}  // namespace
