/*
 * Checks the data files under assets/data with the validator and expects it to find nothing. The
 * findings are flattened to text and compared with an empty string, so a failing test prints each
 * finding. The largest bet is read from the Delux file first, because the check of each machine's
 * pays needs it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "MachineValidator.h"
#include "engine/base/FileUtils.h"

namespace {

const std::string kDataDir = VANTORELLE_SOURCE_DIR "/assets/data/";
const char* const kMachines[] = {"Delux", "SuperSpin", "Flery", "TenGrand", "TripleHundred"};

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

std::string joined(const FileFindings& findings) {
    std::string out;
    for (const auto& line : findings.refusals) out += "refuses: " + line + "\n";
    for (const auto& line : findings.warnings) out += "warns: " + line + "\n";
    return out;
}

// A file that can't be read records a failure and comes back as an empty map, so the caller still
// runs and the loop over the machines reaches the rest.
engine::VariantMap read(const std::string& name) {
    auto file = engine::FileUtils::getInstance().readValueMap(kDataDir + name);
    EXPECT_TRUE(file.ok()) << file.error();
    return file.ok() ? file.value() : engine::VariantMap{};
}

// The bets of the first machine's file serve every machine, so they bound every machine's pays.
int largestBet() {
    int largest = 0;
    const engine::VariantMap first = read("DeluxSlotItems.plist");
    for (const auto& bet : engine::valueForKey(first, "Bets").asList()) {
        largest = std::max(largest, bet.asInt());
    }
    return largest;
}

// Shipped files are held to more than loading needs: not even a warning.
TEST(ShippedData, MachineFilesPassWithoutWarnings) {
    const int bet = largestBet();
    // Zero means that no positive bet was read, and the pays would have no usable bound, so the
    // test stops here.
    ASSERT_GT(bet, 0);
    for (const char* prefix : kMachines) {
        std::string name = std::string(prefix) + "SlotItems.plist";
        MachineFileRequirements requirements;
        // Bets are required of the Delux file alone, since the other machines use its list.
        requirements.bets = name == "DeluxSlotItems.plist";
        requirements.largestBet = bet;
        EXPECT_EQ(joined(validateMachineFile(name, read(name), requirements)), "") << name;
    }
}

TEST(ShippedData, LevelsFilePasses) {
    EXPECT_EQ(joined(validateLevelsFile("Levels.plist", read("Levels.plist"))), "");
}

}  // namespace
