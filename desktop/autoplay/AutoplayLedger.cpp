/*
 * Keeps a second set of books for an autoplay run and compares it with the game's own. The bot
 * reports what it saw on screen, the journal's observers report what was settled or credited, and
 * queues hold each side until the other arrives. Every spin checked is priced again from its
 * machine's rules, and the journal's meters are compared with the run's tally as differences from
 * a snapshot taken in begin(). The first mismatch is kept as the failure and switches later checks
 * off. begin() has to run before the first spin, and finish() after the screens have gone, so that
 * spins paid on leaving are still heard.
 */
#include "autoplay/AutoplayLedger.h"

#include <climits>
#include <cmath>

#include "GameUtils.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "autoplay/AutoplayReport.h"
#include "autoplay/AutoplayScreens.h"
#include "engine/base/Clock.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/TransitionFade.h"

namespace {

constexpr std::size_t kRecentSpins = 12;

// Whole values print without decimals, 1500.0 as "1500". The 1e15 bound keeps the cast within
// int64_t and in the range where a double holds whole numbers exactly; anything else goes to the
// game's formatter.
std::string credits(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<int64_t>(value));
    return GameUtils::getStringFromDouble(value);
}

// Reads the engine's clock, which a run drives by frames, so doubling is judged in game time.
int64_t nowSeconds() {
    return engine::wallClock().nowMicroseconds() / 1'000'000;
}

// The level credit is added only when there is one, as in "level 4→5 +500".
std::string describeRecord(const SpinRecord& r) {
    return "spin " + std::to_string(r.id) + " on " + r.machine + ": bet " + std::to_string(r.bet) +
           (r.freeSpin ? " (free)" : "") + ", drawn " + r.drawnResult + ", shown " + r.shownResult +
           ", pay " + std::to_string(r.pay) + ", level " + std::to_string(r.levelBefore) + "→" +
           std::to_string(r.levelAfter) + (r.levelCredit ? " +" + std::to_string(r.levelCredit) : "") +
           ", balance " + credits(r.balanceBefore) + "→" + credits(r.balanceAfter) + " (" +
           SpinJournal::reasonName(r.reason) + ")";
}

// The slot screen the game is on, also while it fades out.
CustomSlotsUI* slotScreenShown() {
    engine::Scene* running = engine::Director::getInstance().getRunningScene();
    std::vector<engine::Node*> scenes{running};
    // During a fade the running scene is the transition itself, so the two scenes it joins are
    // searched, the outgoing one first. A spin that ends while its screen fades is therefore still
    // found.
    if (auto* transition = dynamic_cast<engine::TransitionScene*>(running))
        scenes = {transition->getOutScene(), transition->getInScene()};
    for (engine::Node* scene : scenes) {
        // There may be no running scene, or one side of a transition may be empty.
        if (!scene) continue;
        for (const auto& child : scene->getChildren()) {
            if (auto* slots = dynamic_cast<CustomSlotsUI*>(child.get())) return slots;
        }
    }
    return nullptr;
}

// The nudge rule over the machine's strips, written out afresh: a blank on the line takes the symbol
// above when that one drops (nudge −1), else the one below when that one lifts (nudge 1).
std::string nudgedLine(const SlotsDataManager& rules, const std::string& line) {
    const auto& strips = *rules.getRheelsSetupVector();
    int ids[3] = {0, 0, 0};
    // A line is three ids joined by underscores; text that does not parse is returned unchanged.
    if (std::sscanf(line.c_str(), "%d_%d_%d", &ids[0], &ids[1], &ids[2]) != 3) return line;
    for (int reel = 0; reel < 3; ++reel) {
        // Odd ids are the blanks, so a reel with an even id keeps its symbol.
        if ((ids[reel] & 1) == 0) continue;
        auto found = strips.find(reel);
        if (found == strips.end() || found->second.empty()) continue;
        const std::vector<int>& strip = found->second;
        const int n = static_cast<int>(strip.size());
        int at = 0;
        for (int i = 0; i < n; ++i) {
            if (strip[static_cast<std::size_t>(i)] == ids[reel]) {
                at = i;
                break;
            }
        }
        // The strip is a ring: the symbol above is at the next index, the one below at the
        // previous. On a strip of 10, above index 9 is index 0 and below index 0 is index 9;
        // adding n first keeps the remainder from going negative.
        const int above = strip[static_cast<std::size_t>((at + 1) % n)];
        const int below = strip[static_cast<std::size_t>((at + n - 1) % n)];
        if (rules.slotItemRecord(above).nudge == -1) {
            ids[reel] = above;
        } else if (rules.slotItemRecord(below).nudge == 1) {
            ids[reel] = below;
        }
    }
    return std::to_string(ids[0]) + "_" + std::to_string(ids[1]) + "_" + std::to_string(ids[2]);
}

}  // namespace

// --- double time --------------------------------------------------------------------------------

void AutoplayDoubleTime::granted(int64_t now, int64_t seconds) {
    // A running period grows, its last second included; otherwise a new one starts.
    if (start_ != 0 && now - start_ <= duration_) {
        duration_ += seconds;
    } else {
        start_ = now;
        duration_ = seconds;
    }
}

// The end is exclusive: a period of 60 s from 100 doubles seconds 100 to 159, not 160.
bool AutoplayDoubleTime::doubledAt(int64_t now) const {
    return start_ != 0 && now - start_ < duration_;
}

// --- ledger -------------------------------------------------------------------------------------

AutoplayLedger::AutoplayLedger(AutoplayReport& report) : report_(report), machines_(report.machineFigures) {}

// The observers hold a pointer to this ledger and the journal is a singleton, so they must be
// taken out if finish() never ran.
AutoplayLedger::~AutoplayLedger() {
    if (listening_) {
        SpinJournal::getInstance()->setSettleObserver(nullptr);
        SpinJournal::getInstance()->setPrizeObserver(nullptr);
    }
}

// Takes the snapshot that later comparisons subtract, so whatever earlier runs left in the meters
// drops out. The observers are set last, once all they rely on is filled in.
void AutoplayLedger::begin() {
    SpinJournal* journal = SpinJournal::getInstance();
    start_ = journal->meters();
    // The set-up goes on after this failure; the driver sees it before its first frame and ends
    // the run.
    if (!start_.balances())
        fail("the meters do not balance when the run begins", credits(start_.expectedBalance()),
             credits(start_.balance));
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    // A doubling period still running from an earlier session is taken over, or the first wins
    // would be expected at half their pay. A folder without these keys gives 0, which means no
    // period.
    doubleTime_.start(static_cast<int64_t>(GameUtils::getDoubleFromString(
                          store.getStringForKey(SettingsKeys::DoubleWinStartTime, "0"), true)),
                      store.getIntegerForKey(SettingsKeys::DoubleWinTime, 0));
    // Lets a failure before the first settled spin still name a journal spin.
    lastJournalId_ = start_.lastSpinId;
    report_.openingBalance = start_.balance;
    journal->setSettleObserver([this](const SpinRecord& record) { onSettled(record); });
    journal->setPrizeObserver([this](const PrizeRecord& prize) { onPrize(prize); });
    listening_ = true;
}

// Observers come off first, so nothing changes the tally while it is being closed.
void AutoplayLedger::finish() {
    if (listening_) {
        SpinJournal::getInstance()->setSettleObserver(nullptr);
        SpinJournal::getInstance()->setPrizeObserver(nullptr);
        listening_ = false;
    }
    // Done before the failure test, so a broken run also reports its machine figures and final
    // balance.
    machines_.finish();
    const CreditMeters now = SpinJournal::getInstance()->meters();
    report_.finalBalance = now.balance;
    if (failed()) return;
    // Prizes are compared only when no credited or seen one is waiting for its partner: a run may
    // end between the credit and the screen that shows it.
    checkMeters(now, credited_.empty() && seen_.empty(), "at the end of the run");
}

CreditMeters AutoplayLedger::metersNow() const {
    return SpinJournal::getInstance()->meters();
}

// Keeps only the first break, as later ones are often just its consequences. It does not end the
// run: callers return by themselves, and the driver asks failed() before its next frame.
void AutoplayLedger::fail(const std::string& what, const std::string& expected, const std::string& actual) {
    if (failed()) return;
    failure_ = "ledger broke at spin " + std::to_string(tally_.settled) + " of the run (journal spin " +
               std::to_string(lastJournalId_) + "): " + what + "\n  expected: " + expected +
               "\n  actual:   " + actual + "\n";
}

std::string AutoplayLedger::recentSpins() const {
    std::string out;
    for (const std::string& line : recent_) out += "  " + line + "\n";
    return out;
}

// Multiplied in 64 bits and clamped only at the end. An amount of 2,000 with multiplier 3 gives
// 6,000, or 12,000 when doubled; 1,500,000,000 doubled would pass the int range and becomes
// INT_MAX. A line without a reward key pays 0.
int AutoplayLedger::expectedPay(const SlotsDataManager& rules, const std::string& line, int bet,
                                bool doubled) {
    const std::string key = rules.getRewardKey(line);
    if (key.empty()) return 0;
    int64_t pay = static_cast<int64_t>(rules.getRewardAmount(key, bet)) * rules.getRewardMultiplier(line);
    if (doubled) pay *= 2;
    if (pay > INT_MAX) return INT_MAX;
    return pay < 0 ? 0 : static_cast<int>(pay);
}

// --- what the bot saw -----------------------------------------------------------------------------

void AutoplayLedger::spinStarted(const AutoplayStartedSpin& spin) {
    // Spins are matched in the order they started: onSettled() takes the front one. A free spin
    // counts as started but adds nothing to the bets.
    started_.push_back(spin);
    ++tally_.started;
    if (spin.paid) tally_.bets += spin.bet;
}

void AutoplayLedger::prizeSeen(PrizeKind kind, int amount) {
    // The amount is tallied at sight, before it is known to be credited. Matching is tried from
    // here and from onPrize(), since either side may come first.
    seen_.emplace_back(kind, amount);
    if (kind == PrizeKind::GiftBox) {
        tally_.giftBox += amount;
    } else {
        tally_.bonusPrizes += amount;
    }
    matchPrizes();
}

void AutoplayLedger::levelPopupSeen(bool credit, int credits) {
    // onSettled() sets this flag when a spin reaches a level, and one popup uses it up, so a
    // second popup for the same level is a break. A popup that never comes is not.
    if (!levelPopupDue_) {
        fail("a level-up popup showed without a spin that reached a level", "no popup",
             credit ? "a popup with " + std::to_string(credits) + " credits" : "a machine-unlock popup");
        return;
    }
    levelPopupDue_ = false;
    // The kind must agree, and for credits the amount as well. After a level worth 500, a popup
    // with 500 passes, while one with 400 or a machine-unlock popup fails.
    if (credit != (lastLevelCredit_ > 0) || (credit && credits != lastLevelCredit_)) {
        fail("the level-up popup does not show the level's credit",
             lastLevelCredit_ > 0 ? std::to_string(lastLevelCredit_) + " credits" : "a machine unlock",
             credit ? std::to_string(credits) + " credits" : "a machine unlock");
    }
}

void AutoplayLedger::videoRewardSeen(int64_t now) {
    doubleTime_.granted(now);
}

void AutoplayLedger::wheelFreeSpinsSeen(int count) {
    if (AutoplayTallyFault fault = machines_.wheelFreeSpins(count))
        fail(fault.what, fault.expected, fault.actual);
}

void AutoplayLedger::machineEntered() {
    machines_.machineEntered();
}

// The strictest check, meant for moments when nothing is pending: meters, prizes, free-spin tally
// and the screen's credits all have to agree at once. The stored balance is compared both with the
// screen's own number and with the text the player reads.
void AutoplayLedger::quietPoint(CustomSlotsUI& slots) {
    if (failed()) return;
    ++report_.ledgerChecks;
    const CreditMeters now = SpinJournal::getInstance()->meters();
    checkMeters(now, true, "while the slot screen is idle");
    if (failed()) return;
    // matchPrizes() removes pairs, so at most one of the two queues still holds anything here.
    if (!credited_.empty()) {
        fail("a prize was credited that no screen showed", "no prize",
             std::string(SpinJournal::prizeName(credited_.front().kind)) + " of " +
                 std::to_string(credited_.front().amount));
        return;
    }
    if (!seen_.empty()) {
        fail("a prize the screen showed was never credited",
             std::string(SpinJournal::prizeName(seen_.front().first)) + " of " +
                 std::to_string(seen_.front().second),
             "nothing credited");
        return;
    }
    if (AutoplayTallyFault fault = machines_.idle()) {
        fail(fault.what, fault.expected, fault.actual);
        return;
    }
    if (slots.getCurrentCredits() != now.balance) {
        fail("the slot screen's credits are not the stored balance", credits(now.balance),
             credits(slots.getCurrentCredits()));
        return;
    }
    // A label that is still counting shows values in between, so its text is compared only when it
    // is at rest.
    if (CountLabel* label = slots.getCreditCountLabel(); label && !label->isCounting()) {
        const std::string shown = label->getString();
        const std::string wanted = GameUtils::getFormattedStringFromNumber(now.balance);
        if (shown != wanted) fail("the credits label does not show the balance", wanted, shown);
    }
}

// --- what the journal did -------------------------------------------------------------------------

void AutoplayLedger::onSettled(const SpinRecord& record) {
    // These counts come before the failure test, so the report stays complete for spins settled
    // after a break, such as one paid while the run is being stopped.
    ++tally_.settled;
    lastJournalId_ = record.id;
    recent_.push_back(describeRecord(record));
    if (recent_.size() > kRecentSpins) recent_.pop_front();
    ++report_.spins;
    ++(record.freeSpin ? report_.freeSpins : report_.paidSpins);
    if (record.reason == SettleReason::LeftScreen) ++report_.spinsSettledOnLeaving;
    if (record.pay > 0) ++report_.winningSpins;
    if (failed()) return;
    ++report_.ledgerChecks;

    // Read once and used for all the checks below, ending with checkMeters(), so they all judge
    // the same state.
    const CreditMeters now = SpinJournal::getInstance()->meters();
    if (!now.balances()) {
        fail("the balance is not opening − bets + pays + gift box + bonus prizes + level credits",
             credits(now.expectedBalance()) + " (" + credits(now.opening) + " − " + credits(now.bets) +
                 " + " + credits(now.pays) + " + " + credits(now.giftBox) + " + " + credits(now.bonusPrizes) +
                 " + " + credits(now.levelCredits) + ")",
             credits(now.balance));
        return;
    }
    if (record.balanceAfter != now.balance) {
        fail("the settled spin's balance is not the stored one", credits(now.balance),
             credits(record.balanceAfter));
        return;
    }

    // An empty queue means the game settled a spin that nobody reported as started.
    if (started_.empty()) {
        fail("a spin was settled that the bot never saw start", "no spin in flight", describeRecord(record));
        return;
    }
    const AutoplayStartedSpin spin = started_.front();
    started_.pop_front();
    // One flag says free and the other says paid, so it is equal values that disagree.
    if (record.freeSpin == spin.paid) {
        fail("the spin was recorded as " + std::string(record.freeSpin ? "free" : "paid"),
             spin.paid ? "a paid spin (the bot pressed spin)" : "a free spin (it started by itself)",
             record.freeSpin ? "free" : "paid");
        return;
    }
    if (record.bet != spin.bet) {
        fail("the spin's bet is not the one the bet label showed", std::to_string(spin.bet),
             std::to_string(record.bet));
        return;
    }
    if (record.machine != spin.machine) {
        fail("the spin was recorded on another machine", spin.machine, record.machine);
        return;
    }

    // A spin paid late may have been played on a machine the game no longer has loaded.
    engine::Result<const SlotsDataManager*> machineRules = rules_.rulesOf(record.machine);
    if (!machineRules) {
        fail("the spin's machine cannot be opened to check its pay", "the rules of " + record.machine,
             machineRules.error());
        return;
    }
    const SlotsDataManager& rules = *machineRules.value();
    int pay = 0;
    const bool reelsStopped = record.reason == SettleReason::SpinEnd;
    // The two ways of settling are priced differently: a spin that ran to its end by the reels on
    // the screen, one cut short by its recorded draw.
    if (reelsStopped) {
        CustomSlotsUI* slots = slotScreenShown();
        if (!slots) {
            fail("a spin ended with no slot screen shown", "a slot screen", "none");
            return;
        }
        // The line is read from the screen and the record must match it, so the pay is tied to
        // what the player saw.
        const std::string line = slots->getCurrentResultString();
        if (record.shownResult != line) {
            fail("the spin's record does not hold the line the reels show", line, record.shownResult);
            return;
        }
        // Here the doubling counts at the time the reels stop. With a period ending at 160, a spin
        // bet at 158 and stopping at 161 is paid once, while the same spin paid on leaving the
        // screen goes by its bet time and is doubled.
        const bool doubled = doubleTime_.doubledAt(nowSeconds());
        if (doubled) ++report_.spinsDoubled;
        pay = expectedPay(rules, line, record.bet, doubled);
    } else {
        // Paid as the screen was left: the line the reels were heading for, doubled as when the bet was
        // taken.
        const std::string shown = expectedPay(rules, record.drawnResult, record.bet, false) > 0
                                      ? record.drawnResult
                                      : nudgedLine(rules, record.drawnResult);
        if (record.shownResult != shown) {
            fail("the spin's record does not hold the line its draw leads to", shown, record.shownResult);
            return;
        }
        const bool doubled = doubleTime_.doubledAt(static_cast<int64_t>(record.time));
        if (doubled) ++report_.spinsDoubled;
        pay = expectedPay(rules, shown, record.bet, doubled);
    }
    if (record.pay != pay) {
        fail("the pay is not what the machine's rules give for the line",
             std::to_string(pay) + " for " + record.shownResult + " at bet " + std::to_string(record.bet),
             std::to_string(record.pay));
        return;
    }
    // By now the expected pay equals the recorded one, so adding either gives the same tally.
    tally_.pays += pay;
    report_.bets = tally_.bets;
    report_.pays = tally_.pays;
    // Either way the line paid is the record's shown one, as checked above.
    tallySpin(rules, record, record.shownResult, pay, reelsStopped);
    if (failed()) return;

    int levelCredit = 0;
    // Only the reward of the level reached is looked up. A reward of another type leaves the
    // credit at 0, and that zero is what counts as a machine unlock further down.
    if (record.levelAfter > record.levelBefore) {
        // The levels file is every machine's.
        engine::VariantMap reward = SlotsDataManager::sharedManager()->getLevelUpReward(record.levelAfter);
        if (engine::valueForKey(reward, "type").asString() == "credit")
            levelCredit = engine::valueForKey(reward, "value").asInt();
        // Kept for levelPopupSeen(), which compares the popup with it.
        lastLevelCredit_ = levelCredit;
        levelPopupDue_ = true;
    }
    if (record.levelCredit != levelCredit) {
        fail("the level credit is not the levels file's reward", std::to_string(levelCredit),
             std::to_string(record.levelCredit));
        return;
    }
    tally_.levelCredits += levelCredit;
    // Counted from the store, not the popups: one may never show (a level reached in free spins, or on
    // a spin paid when leaving), its credit is paid all the same.
    report_.levelCredits = tally_.levelCredits;
    if (record.levelAfter > record.levelBefore) {
        ++report_.levelUps;
        if (levelCredit == 0) ++report_.machineUnlocks;
    }
    if (UserData::getInstance()->getCurrentLevel() != record.levelAfter) {
        fail("the player's level is not the one the spin recorded", std::to_string(record.levelAfter),
             std::to_string(UserData::getInstance()->getCurrentLevel()));
        return;
    }
    // Prizes are left out, since one may be credited and not yet shown when a spin settles;
    // quietPoint() compares them later.
    checkMeters(now, false, "after the spin");
}

void AutoplayLedger::tallySpin(const SlotsDataManager& rules, const SpinRecord& record,
                               const std::string& line, int pay, bool reelsStopped) {
    AutoplayTalliedSpin spin;
    spin.machine = record.machine;
    spin.paid = !record.freeSpin;
    spin.bet = record.bet;
    spin.pay = pay;
    // Priced a second time without doubling, so the machine figures get both: a doubled win of 400
    // goes in with 200 before doubling.
    spin.payBeforeDoubling = expectedPay(rules, line, record.bet, false);
    const AutoplayLineFreeSpins carried = AutoplayMachineTally::freeSpinsOnLine(rules, line);
    spin.lineFreeSpins = carried.count;
    spin.lineSpecial = carried.special;
    spin.reelsStopped = reelsStopped;
    // The game's own counter, paid before the screen adds what the line won.
    SlotsDataManager* game = SlotsDataManager::sharedManager();
    spin.counterSeen = game->getFreeSpinCount();
    spin.specialSeen = game->isSpecialFreeSpin();
    // The tally hands back a fault instead of failing by itself, so that machine checks also go
    // through the one place that keeps the first break.
    if (AutoplayTallyFault fault = machines_.settled(spin)) fail(fault.what, fault.expected, fault.actual);
}

void AutoplayLedger::onPrize(const PrizeRecord& prize) {
    // Queued before the meters are looked at, so a prize whose screen was seen first is paired off
    // at once.
    credited_.push_back(prize);
    matchPrizes();
    if (failed()) return;
    const CreditMeters now = SpinJournal::getInstance()->meters();
    if (!now.balances())
        fail("the balance is not what the meters say after a " +
                 std::string(SpinJournal::prizeName(prize.kind)),
             credits(now.expectedBalance()), credits(now.balance));
}

void AutoplayLedger::matchPrizes() {
    // Pairs are compared strictly in order, and both entries leave their queues even when they
    // differ. A gift box of 250 credited against one of 250 seen just disappears; against one of
    // 200 seen, it is a break with 200 expected and 250 actual. What is left over waits for the
    // other side.
    while (!credited_.empty() && !seen_.empty()) {
        const PrizeRecord prize = credited_.front();
        const auto [kind, amount] = seen_.front();
        credited_.pop_front();
        seen_.pop_front();
        if (prize.kind != kind || prize.amount != amount) {
            fail("the prize credited is not the one the screen showed",
                 std::string(SpinJournal::prizeName(kind)) + " of " + std::to_string(amount),
                 std::string(SpinJournal::prizeName(prize.kind)) + " of " + std::to_string(prize.amount));
            return;
        }
    }
}

// Compares how far each meter moved since begin() with the run's own count. The caller sets prizes
// to false when a prize may still be on its way between credit and screen.
void AutoplayLedger::checkMeters(const CreditMeters& now, bool prizes, const std::string& when) {
    if (failed()) return;
    if (!now.balances()) {
        fail("the balance is not what the meters say " + when, credits(now.expectedBalance()),
             credits(now.balance));
        return;
    }
    struct Delta {
        const char* what;
        double meter;
        double tally;
    };
    // A pays meter at 1,200 in the snapshot and 1,500 now has moved by 300, which must be the
    // tally exactly. No tolerance is needed, as bets, pays and level credits are added up in whole
    // credits, which doubles hold exactly at these sizes.
    const Delta spinDeltas[] = {
        {"spins settled", static_cast<double>(now.spinsSettled - start_.spinsSettled),
         static_cast<double>(tally_.settled)},
        {"bets", now.bets - start_.bets, tally_.bets},
        {"pays", now.pays - start_.pays, tally_.pays},
        {"level credits", now.levelCredits - start_.levelCredits, tally_.levelCredits},
    };
    for (const Delta& d : spinDeltas) {
        if (d.meter != d.tally) {
            fail(std::string("the run's ") + d.what + " meter moved by what the bot did not count " + when,
                 credits(d.tally), credits(d.meter));
            return;
        }
    }
    // Counted apart from the settled spins, because a spin in flight has started without being
    // settled.
    const double startedMeter = static_cast<double>(now.spinsStarted - start_.spinsStarted);
    if (startedMeter != static_cast<double>(tally_.started)) {
        fail("the run's spins-started meter moved by what the bot did not see " + when,
             std::to_string(tally_.started), credits(startedMeter));
        return;
    }
    if (!prizes) return;
    const Delta prizeDeltas[] = {
        {"gift box", now.giftBox - start_.giftBox, tally_.giftBox},
        {"bonus prizes", now.bonusPrizes - start_.bonusPrizes, tally_.bonusPrizes},
    };
    for (const Delta& d : prizeDeltas) {
        // A prize tallied at sight but not yet credited would differ here too, so this part needs
        // both sides to have caught up.
        if (d.meter != d.tally) {
            fail(std::string("the run's ") + d.what + " meter moved by what the screens did not show " + when,
                 credits(d.tally), credits(d.meter));
            return;
        }
    }
}
