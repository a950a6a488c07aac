// The information screen of each shipped machine lists every paying line of its file at the bet,
// what its wilds and free-spin symbols do, closes on Back and keeps its touches from the screen;
// the seven pay labels read from the highest pay down.

#include <algorithm>
#include <string>
#include <vector>

#include "GameUtils.h"
#include "PayTable/PayTableUI.h"
#include "SlotsDataManager.h"
#include "SlotsFixture.h"
#include "UserData.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"

using namespace engine;
using slotstest::kMachines;
using slotstest::Machine;
using slotstest::SlotScreenTest;

namespace {

// Taps the info button, runs one frame and returns the first child of the screen that is a
// PayTableUI. Null means that the tap was not taken or that no such child stood there after the
// frame, so callers assert on the result before using it.
PayTableUI* openInfo(engine::testing::TestDriver& driver, CustomSlotsUI* screen) {
    if (!driver.tapNode(screen->getInfoButton())) return nullptr;
    driver.step();
    for (const RefPtr<Node>& child : screen->getChildren()) {
        if (auto* info = dynamic_cast<PayTableUI*>(child.get())) return info;
    }
    return nullptr;
}

// Counts by type among the direct children, each cast that succeeds adding 1. It tells a second
// information screen from the first, which openInfo cannot do as it stops at the first match.
int countInfoScreens(CustomSlotsUI* screen) {
    int count = 0;
    for (const RefPtr<Node>& child : screen->getChildren())
        count += dynamic_cast<PayTableUI*>(child.get()) != nullptr;
    return count;
}

}  // namespace

TEST_F(SlotScreenTest, TheInformationScreenListsEveryPayingLineOfTheMachineFileAtTheBet) {
    for (const Machine& machine : kMachines) {
        // Two bets for each machine show that the pays follow the bet. The screen is opened again
        // for each, so the steps count from the entry bet.
        for (int betSteps : {0, 2}) {
            SCOPED_TRACE(std::string(machine.machinePrefix) + " after " + std::to_string(betSteps) +
                         " bet steps");
            CustomSlotsUI* screen = openShipped(machine.slotPrefix, machine.machinePrefix);
            ASSERT_NE(screen, nullptr);
            for (int n = 0; n < betSteps; ++n) screen->changeBetSelector(nullptr);
            // Read after the steps and before the information screen opens, because every expected
            // pay below is worked from this number.
            const int bet = screen->getCurrentBet();
            ASSERT_GT(bet, 0);
            PayTableUI* info = openInfo(driver_, screen);
            ASSERT_NE(info, nullptr);

            // The expected rows come from the machine's own file, read here apart from the screen,
            // so a line that the screen drops is noticed.
            Result<VariantMap> file =
                FileUtils::getInstance().readValueMap(std::string(machine.machinePrefix) + "SlotItems.plist");
            ASSERT_TRUE(file.ok()) << file.error();
            const VariantMap& rewards = valueForKey(file.value(), "Rewards").asMap();
            const std::vector<PayTableRow>& rows = info->getRows();
            std::size_t paying = 0;
            for (const auto& [key, entry] : rewards) {
                const int multiplier = valueForKey(entry.asMap(), "multiplier").asInt();
                // Entries without a positive multiplier pay nothing. They are left out of the
                // count, and the comparison of totals below then demands that they have no Line
                // row either.
                if (multiplier <= 0) continue;
                ++paying;
                auto row = std::find_if(rows.begin(), rows.end(), [&](const PayTableRow& r) {
                    return r.kind == PayTableRow::Kind::Line && r.key == key;
                });
                ASSERT_NE(row, rows.end()) << key << " is not listed";
                // The position in the row list is also the index that getPayLabel and pageOfRow
                // take, so the labels must keep the order of the rows.
                const std::size_t index = static_cast<std::size_t>(row - rows.begin());
                Label* pay = info->getPayLabel(index);
                ASSERT_NE(pay, nullptr) << key;
                // The multiplier is widened to double before the product, which keeps a large pay
                // from overflowing an int. A multiplier of 5 at a bet of 10 gives 50.
                EXPECT_EQ(pay->getString(), GameUtils::getFormattedStringFromNumber(double(multiplier) * bet))
                    << key;
                EXPECT_EQ(row->text, valueForKey(entry.asMap(), "name").asString()) << key;
                // The row can be brought into view.
                info->showPage(info->pageOfRow(index));
                EXPECT_TRUE(pay->getParent()->isVisible()) << key;
            }
            const auto lines = std::count_if(rows.begin(), rows.end(), [](const PayTableRow& r) {
                return r.kind == PayTableRow::Kind::Line;
            });
            // Each paying key has already been matched to a row of its own, so equal totals rule
            // out a repeated line or one that the file does not hold.
            EXPECT_EQ(static_cast<std::size_t>(lines), paying);
            // Indexing from the front relies on the Line rows standing before the rows of other
            // kinds. Equal pays may stand in either order.
            for (std::size_t n = 1; n < static_cast<std::size_t>(lines); ++n)
                EXPECT_GE(rows[n - 1].amount, rows[n].amount) << "highest pay first";

            // Every wild and free-spin symbol of the file is described with its figures.
            for (const auto& [id, symbol] : valueForKey(file.value(), "SlotItems").asMap()) {
                const VariantMap& fields = symbol.asMap();
                const int identifier = std::stoi(id);
                // Finds the row of a kind whose pictures are exactly this one symbol; a row that
                // pictures several symbols does not match.
                auto about = [&](PayTableRow::Kind kind) {
                    return std::find_if(rows.begin(), rows.end(), [&](const PayTableRow& r) {
                        return r.kind == kind && r.pictures == std::vector<int>{identifier};
                    });
                };
                if (valueForKey(fields, "wild").asBool()) {
                    auto row = about(PayTableRow::Kind::Wild);
                    ASSERT_NE(row, rows.end()) << "wild " << id;
                    // A multiplier below 1 counts as 1, and a wild of 1 needs a row but no "x"
                    // figure in its text.
                    const int times = std::max(1, valueForKey(fields, "multiplier").asInt());
                    if (times > 1) {
                        EXPECT_NE(row->text.find("x" + std::to_string(times)), std::string::npos)
                            << row->text;
                    }
                }
                if (valueForKey(fields, "freeSpin").asBool()) {
                    auto row = about(PayTableRow::Kind::FreeSpins);
                    ASSERT_NE(row, rows.end()) << "free spins " << id;
                    const std::string count =
                        std::to_string(valueForKey(fields, "freeSpinCount").asInt()) + " FREE SPIN";
                    // A result of 0 means that the text begins with the count. The wanted text
                    // stops before any plural ending, so "10 FREE SPIN" also accepts "10 FREE
                    // SPINS".
                    EXPECT_EQ(row->text.rfind(count, 0), 0u) << row->text;
                }
            }
            EXPECT_EQ(
                std::count_if(rows.begin(), rows.end(),
                              [](const PayTableRow& r) { return r.kind == PayTableRow::Kind::AnyBars; }),
                rewards.count("any_bars") ? 1 : 0);
        }
    }
}

TEST_F(SlotScreenTest, ThePayLabelsReadFromTheHighestPayDown) {
    for (const Machine& machine : kMachines) {
        SCOPED_TRACE(machine.machinePrefix);
        ASSERT_NE(openShipped(machine.slotPrefix, machine.machinePrefix), nullptr);
        std::vector<std::pair<float, int>> shown;  // height on the screen, pay
        for (int n = 1; n <= 7; ++n) {
            Label* pay = label(("m_reward" + std::to_string(n)).c_str());
            ASSERT_NE(pay, nullptr);
            std::string digits = pay->getString();
            // The separators must go first, because std::stoi stops at the first character that is
            // no digit and would read "1,250" as 1.
            digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
            // World coordinates make the heights comparable even when the labels have different
            // parents.
            shown.emplace_back(pay->convertToWorldSpace(Vec2::ZERO).y, std::stoi(digits));
        }
        // Greatest height first, so index 0 is the top row whatever number its label carries.
        std::sort(shown.begin(), shown.end(), [](auto& a, auto& b) { return a.first > b.first; });
        for (std::size_t n = 1; n < shown.size(); ++n)
            EXPECT_GE(shown[n - 1].second, shown[n].second) << "row " << n + 1 << " from the top";
    }
}

struct Closing {
    const char* how;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*close)(engine::testing::TestDriver&, PayTableUI*);
};
const Closing kClosings[] = {
    {"Back", [](engine::testing::TestDriver& driver, PayTableUI*) { driver.pressBack(); }},
    {"CLOSE", [](engine::testing::TestDriver& driver, PayTableUI* info) {
         // The search starts at the information screen, so a node elsewhere with the same tag is
         // not tapped.
         driver.tapNode(driver.findByTag(PayTableUI::kTagClose, info));
     }}};

TEST_F(SlotScreenTest, TheInformationScreenClosesOntoTheMachineAndKeepsItsTouches) {
    for (const Closing& closing : kClosings) {
        SCOPED_TRACE(closing.how);
        CustomSlotsUI* screen = openShipped("DeluxSlots", "Delux");
        ASSERT_NE(screen, nullptr);
        // Spins and bet are noted before the information screen opens, to be compared after the
        // taps on the covered buttons.
        const double spins = UserData::getInstance()->getTotalSpinsCount();
        const int bet = screen->getCurrentBet();
        PayTableUI* info = openInfo(driver_, screen);
        ASSERT_NE(info, nullptr);

        // The spin, bet and info buttons lie beneath: none of them reacts.
        for (const char* member : {"m_spinButton", "m_changeBetButton", "m_optionButton"})
            driver_.tapNode(driver_.findByMember(member, screen));
        // The tap's result is ignored here, since a covered button may refuse it; a tap that got
        // through would show as a second PayTableUI in the count below.
        driver_.tapNode(screen->getInfoButton());
        driver_.step(5);
        EXPECT_FALSE(screen->isSpinRunning());
        EXPECT_EQ(UserData::getInstance()->getTotalSpinsCount(), spins);
        EXPECT_EQ(screen->getCurrentBet(), bet);
        EXPECT_EQ(countInfoScreens(screen), 1);
        // Looks for popups of any type, which countInfoScreens would miss: apart from the
        // information screen, each child must lie below kPopupZOrder.
        for (const RefPtr<Node>& child : screen->getChildren())
            EXPECT_TRUE(child.get() == info || child->getLocalZOrder() < kPopupZOrder)
                << "nothing else opened";

        closing.close(driver_, info);
        driver_.step(2);
        EXPECT_EQ(countInfoScreens(screen), 0);
        // Back on the bare machine screen leaves for the lobby, so the same key press must not
        // both close the information screen and start leaving.
        EXPECT_FALSE(screen->isLeaving()) << "the machine stays";
        EXPECT_EQ(Director::getInstance().getRunningScene(), screen->getParent());
        // The screen hears touches again.
        driver_.tapNode(screen->getInfoButton());
        driver_.step();
        EXPECT_EQ(countInfoScreens(screen), 1);
    }
}
