#include "SpinJournal.h"

#include <algorithm>

#include "GameUtils.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "SpinRecordCodec.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"

using engine::Result;
using engine::SettingsStore;
using engine::Status;

namespace {

constexpr const char* kMeterKeys[] = {
    SettingsKeys::MeterOpening, SettingsKeys::MeterBets,        SettingsKeys::MeterPays,
    SettingsKeys::MeterGiftBox, SettingsKeys::MeterBonusPrizes, SettingsKeys::MeterLevelCredits,
    SettingsKeys::SpinsStarted, SettingsKeys::SpinsSettled,     SettingsKeys::LastSpinId};

SettingsStore& store() {
    return SettingsStore::getInstance();
}

double meter(const char* key) {
    return store().getDoubleForKey(key, 0.0);
}

void addToMeter(const char* key, double amount) {
    store().setDoubleForKey(key, meter(key) + amount);
}

static_assert(SpinJournal::kRecallSize == SettingsKeys::SpinRecallSlots, "one key a recalled spin");

// The recall an earlier version kept in one key; damage is logged and reads as no spins.
std::vector<SpinRecord> readOldRecall() {
    std::vector<SpinRecord> records;
    if (!store().hasKey(SettingsKeys::SpinRecall)) return records;
    std::string error;
    if (!SpinRecordCodec::decodeList(store().getStringForKey(SettingsKeys::SpinRecall), records, error)) {
        engine::log("spin journal: the stored recall is damaged (%s); it starts again empty", error.c_str());
        records.clear();
    }
    return records;
}

// The recalled spins by id, oldest first; a damaged slot is logged and left out.
std::vector<SpinRecord> readRecall() {
    std::vector<SpinRecord> records = readOldRecall();
    for (int slot = 0; slot < SettingsKeys::SpinRecallSlots; ++slot) {
        const std::string key = SettingsKeys::spinRecallSlot(slot);
        if (!store().hasKey(key)) continue;
        std::string error;
        std::optional<SpinRecord> record = SpinRecordCodec::decodeRecord(store().getStringForKey(key), error);
        if (!record) {
            engine::log("spin journal: a stored spin of the recall is damaged (%s); it is left out",
                        error.c_str());
            continue;
        }
        // A slot holds a later record than the old list for the same id.
        std::erase_if(records, [&](const SpinRecord& old) { return old.id == record->id; });
        records.push_back(std::move(*record));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const SpinRecord& a, const SpinRecord& b) { return a.id < b.id; });
    if (records.size() > static_cast<std::size_t>(SpinJournal::kRecallSize))
        records.erase(records.begin(), records.end() - SpinJournal::kRecallSize);
    return records;
}

// One record written; an old single-key recall is taken over into the slots the first time.
void addToRecall(const SpinRecord& record) {
    if (store().hasKey(SettingsKeys::SpinRecall)) {
        for (const SpinRecord& old : readRecall())
            store().setStringForKey(SettingsKeys::spinRecallSlot(old.id), SpinRecordCodec::encodeRecord(old));
        store().deleteValueForKey(SettingsKeys::SpinRecall);
    }
    store().setStringForKey(SettingsKeys::spinRecallSlot(record.id), SpinRecordCodec::encodeRecord(record));
}

void writeFreeSpins(const PendingFreeSpins& pending) {
    if (pending.count <= 0 || pending.machine.empty()) {
        if (store().hasKey(SettingsKeys::FreeSpinsPending))
            store().deleteValueForKey(SettingsKeys::FreeSpinsPending);
        return;
    }
    store().setStringForKey(SettingsKeys::FreeSpinsPending, SpinRecordCodec::encodeFreeSpins(pending));
}

}  // namespace

SpinJournal* SpinJournal::getInstance() {
    static SpinJournal* instance = new SpinJournal();  // lives until the program ends
    return instance;
}

const char* SpinJournal::reasonName(SettleReason reason) {
    switch (reason) {
        case SettleReason::SpinEnd:
            return "spin end";
        case SettleReason::LeftScreen:
            return "left screen";
        case SettleReason::NextStart:
            return "next start";
        case SettleReason::Void:
            return "void";
    }
    return "";
}

const char* SpinJournal::prizeName(PrizeKind kind) {
    switch (kind) {
        case PrizeKind::GiftBox:
            return "gift box";
        case PrizeKind::RandomBox:
            return "random box";
        case PrizeKind::MatchThree:
            return "match-three";
        case PrizeKind::WheelCredit:
            return "wheel credit";
    }
    return "";
}

Status SpinJournal::ensureMeters() {
    if (store().hasKey(SettingsKeys::MeterOpening)) return Status::success();
    // Reading the balance first moves an older stored balance into place, so the meters open at it.
    return store().transact([] {
        const double balance = UserData::getInstance()->getMyCredit();
        for (const char* key : kMeterKeys) store().setDoubleForKey(key, 0.0);
        store().setDoubleForKey(SettingsKeys::MeterOpening, balance);
    });
}

Result<SpinRecord> SpinJournal::beginSpin(const std::string& machine, int bet, bool freeSpin,
                                          const std::string& drawnResult, const std::string& shownResult,
                                          int pay, const std::optional<PendingFreeSpins>& freeSpinsAfter) {
    using Failed = Result<SpinRecord>;
    if (bet < 1) return Failed::failure("a bet below 1 starts no spin");
    // Usually the meters are there and nothing is in flight: that is checked inside the spin's own
    // transaction, where reading takes no locks of its own. Otherwise the spin waits for the meters
    // to be made and the earlier spin to be settled, each in a transaction of its own.
    SpinCheck check = SpinCheck::Wanted;
    Result<SpinRecord> begun =
        writeSpin(machine, bet, freeSpin, drawnResult, shownResult, pay, freeSpinsAfter, check);
    if (check == SpinCheck::Ready) return begun;
    const bool failedUnchecked = check == SpinCheck::Wanted;
    const bool hadMeters = !failedUnchecked || store().hasKey(SettingsKeys::MeterOpening);
    if (Status made = ensureMeters(); !made) return Failed::failure(made.error());
    std::optional<SpinRecord> earlier = spinInFlight();
    // The store failed the very transaction the spin would have been written in: that is the answer.
    if (failedUnchecked && hadMeters && !earlier) return begun;
    if (earlier) {
        engine::log(
            "spin journal: spin %lld was still in flight when the next began; it is paid its recorded %d",
            static_cast<long long>(earlier->id), earlier->pay);
        if (!settleSpin(earlier->id, earlier->pay, SettleReason::LeftScreen).settled())
            return Failed::failure("the spin still in flight cannot be settled");
    }
    check = SpinCheck::None;
    return writeSpin(machine, bet, freeSpin, drawnResult, shownResult, pay, freeSpinsAfter, check);
}

Result<SpinRecord> SpinJournal::writeSpin(const std::string& machine, int bet, bool freeSpin,
                                          const std::string& drawnResult, const std::string& shownResult,
                                          int pay, const std::optional<PendingFreeSpins>& freeSpinsAfter,
                                          SpinCheck& check) {
    using Failed = Result<SpinRecord>;
    UserData* player = UserData::getInstance();
    const int stake = freeSpin ? 0 : bet;
    SpinRecord record;
    bool refused = false;
    // Read and written under one lock, so another process on the same store cannot slip between. A
    // free spin moves no credits: a power loss that takes its record only gives the spin back.
    const SettingsStore::Commit commit =
        stake > 0 ? SettingsStore::Commit::Synced : SettingsStore::Commit::Ordered;
    Status written = store().transact(
        [&] {
            if (check == SpinCheck::Wanted) {
                const bool ready =
                    store().hasKey(SettingsKeys::MeterOpening) && !store().hasKey(SettingsKeys::SpinInFlight);
                check = ready ? SpinCheck::Ready : SpinCheck::NotReady;
                if (!ready) return;
            }
            const double balance = player->getMyCredit();
            if (static_cast<double>(stake) > balance) {
                refused = true;
                return;
            }
            record.id = static_cast<int64_t>(meter(SettingsKeys::LastSpinId)) + 1;
            record.time = static_cast<double>(GameUtils::getCurrentTimeInSecond());
            record.machine = machine;
            record.bet = bet;
            record.freeSpin = freeSpin;
            record.drawnResult = drawnResult;
            record.shownResult = shownResult;
            record.pay = std::max(pay, 0);
            record.balanceBefore = balance;
            record.balanceAfter = balance - stake;
            player->updateMyCredit(balance - stake);
            addToMeter(SettingsKeys::MeterBets, stake);
            addToMeter(SettingsKeys::SpinsStarted, 1);
            store().setDoubleForKey(SettingsKeys::LastSpinId, static_cast<double>(record.id));
            std::string text = SpinRecordCodec::encodeRecord(record);
            store().setStringForKey(SettingsKeys::SpinInFlight, text);
            if (SpinRecordCodec::readsBackExactly(record)) {
                inFlightText_ = std::move(text);
                inFlightRecord_ = record;
            } else {
                inFlightText_.clear();
            }
            store().setDoubleForKey(SettingsKeys::SpinInFlightStake, static_cast<double>(stake));
            if (freeSpinsAfter) writeFreeSpins(*freeSpinsAfter);
        },
        commit);
    if (!written) return Failed::failure(written.error());
    if (check == SpinCheck::NotReady) return Failed::failure("the spin journal is not ready for a spin");
    if (refused) return Failed::failure("Not enough credits");
    begunId_ = record.id;
    begunPay_ = record.pay;
    return Result<SpinRecord>::success(std::move(record));
}

SettleResult SpinJournal::settleSpin(int64_t id, int pay, SettleReason reason) {
    SettleResult result;
    SpinRecord record;
    bool inFlight = false;
    UserData* player = UserData::getInstance();
    // The record is looked up under the same lock that clears it: a spin is paid once, whoever asks.
    // A settle that credits nothing (no pay, no level that could bring credits) need not wait for the
    // disk: should a power loss take it, the spin is still in flight with the same recorded pay of
    // nothing, and the next start settles it. The recorded pay must be nothing too, or a settle lost
    // and redone would pay differently; only a spin this process began is known without its record.
    const bool creditsNothing =
        pay <= 0 && id == begunId_ && begunPay_ == 0 && !player->nextSpinReachesLevel();
    const SettingsStore::Commit commit =
        creditsNothing ? SettingsStore::Commit::Ordered : SettingsStore::Commit::Synced;
    Status written = store().transact(
        [&] {
            std::optional<SpinRecord> stored = spinInFlight();
            if (!stored || stored->id != id) return;
            inFlight = true;
            record = *stored;
            record.pay = std::max(pay, 0);
            record.reason = reason;

            double balance = player->getMyCredit() + record.pay;
            addToMeter(SettingsKeys::MeterPays, record.pay);
            addToMeter(SettingsKeys::SpinsSettled, 1);
            record.levelBefore = player->getCurrentLevel();
            player->incrementTotlalSpinsCount();
            record.levelAfter = player->getCurrentLevel();
            record.levelCredit = 0;
            if (record.levelAfter > record.levelBefore) {
                engine::VariantMap reward =
                    SlotsDataManager::sharedManager()->getLevelUpReward(record.levelAfter);
                if (engine::valueForKey(reward, "type").asString() == "credit")
                    record.levelCredit = engine::valueForKey(reward, "value").asInt();
            }
            balance += record.levelCredit;
            addToMeter(SettingsKeys::MeterLevelCredits, record.levelCredit);
            player->updateMyCredit(balance);
            record.balanceAfter = balance;

            store().deleteValueForKey(SettingsKeys::SpinInFlight);
            store().deleteValueForKey(SettingsKeys::SpinInFlightStake);
            addToRecall(record);
        },
        commit);
    if (!written) {
        result.status = SettleStatus::StoreFailed;
        return result;
    }
    if (!inFlight) return result;
    result.status = SettleStatus::Settled;
    result.record = record;
    if (settleObserver_) settleObserver_(record);
    return result;
}

SettleResult SpinJournal::settleInFlight(SettleReason reason) {
    std::optional<SpinRecord> inFlight = spinInFlight();
    if (!inFlight) return SettleResult{};
    return settleSpin(inFlight->id, inFlight->pay, reason);
}

SettleResult SpinJournal::settlePending() {
    if (store().hasKey(SettingsKeys::SpinInFlight) && !spinInFlight()) return settleVoid();
    SettleResult result = settleInFlight(SettleReason::NextStart);
    if (result.settled()) {
        const SpinRecord& spin = result.record;
        engine::log(
            "spin journal: spin %lld on %s (bet %d%s, line %s) was left in flight; paid its %d, "
            "balance %s",
            static_cast<long long>(spin.id), spin.machine.c_str(), spin.bet, spin.freeSpin ? ", free" : "",
            spin.shownResult.c_str(), spin.pay, GameUtils::getStringFromDouble(spin.balanceAfter).c_str());
    } else if (result.status == SettleStatus::StoreFailed) {
        engine::log("spin journal: the spin left in flight cannot be paid now; it stays in flight");
    }
    return result;
}

SettleResult SpinJournal::settleVoid() {
    // Nothing says what the spin drew or paid, so it pays nothing and is not counted; its bet, kept
    // apart from the record, goes back, and the bets meter with it, so the meters still balance.
    SettleResult result;
    SpinRecord record;
    bool inFlight = false;
    UserData* player = UserData::getInstance();
    Status written = store().transact([&] {
        if (!store().hasKey(SettingsKeys::SpinInFlight) || spinInFlight()) return;
        inFlight = true;
        const double stake = std::max(store().getDoubleForKey(SettingsKeys::SpinInFlightStake, 0.0), 0.0);
        record.id = static_cast<int64_t>(meter(SettingsKeys::LastSpinId));
        record.time = GameUtils::getCurrentTimeInSecond();
        record.bet = static_cast<int>(stake);
        record.freeSpin = stake == 0;
        record.balanceBefore = player->getMyCredit();
        record.balanceAfter = record.balanceBefore + stake;
        record.levelBefore = record.levelAfter = player->getCurrentLevel();
        record.reason = SettleReason::Void;
        player->updateMyCredit(record.balanceAfter);
        addToMeter(SettingsKeys::MeterBets, -stake);
        addToMeter(SettingsKeys::SpinsSettled, 1);
        store().deleteValueForKey(SettingsKeys::SpinInFlight);
        store().deleteValueForKey(SettingsKeys::SpinInFlightStake);
        addToRecall(record);
    });
    if (!written) {
        engine::log(
            "spin journal: the damaged spin left in flight cannot be settled now; it stays in flight");
        result.status = SettleStatus::StoreFailed;
        return result;
    }
    if (!inFlight) return result;
    engine::log(
        "spin journal: spin %lld left in flight cannot be read; settled as void, its bet of %d returned, "
        "balance %s",
        static_cast<long long>(record.id), record.bet,
        GameUtils::getStringFromDouble(record.balanceAfter).c_str());
    result.status = SettleStatus::Settled;
    result.record = record;
    if (settleObserver_) settleObserver_(record);
    return result;
}

Status SpinJournal::recordFreeSpins(const PendingFreeSpins& pending) {
    // Entering and leaving a machine clear the record; with none there, no transaction is needed.
    if (pending.count <= 0 && !store().hasKey(SettingsKeys::FreeSpinsPending)) return Status::success();
    return store().transact([&] { writeFreeSpins(pending); });
}

std::optional<PendingFreeSpins> SpinJournal::pendingFreeSpins() {
    if (!store().hasKey(SettingsKeys::FreeSpinsPending)) return std::nullopt;
    std::string error;
    std::optional<PendingFreeSpins> pending =
        SpinRecordCodec::decodeFreeSpins(store().getStringForKey(SettingsKeys::FreeSpinsPending), error);
    if (!pending)
        engine::log("spin journal: the stored free spins cannot be read (%s); they are not resumed",
                    error.c_str());
    return pending;
}

Status SpinJournal::creditPrize(PrizeKind kind, int amount) {
    if (Status ready = ensureMeters(); !ready) return ready;
    UserData* player = UserData::getInstance();
    PrizeRecord prize;
    prize.kind = kind;
    prize.amount = amount;
    prize.time = static_cast<double>(GameUtils::getCurrentTimeInSecond());
    Status written = store().transact([&] {
        prize.balanceBefore = player->getMyCredit();
        prize.balanceAfter = prize.balanceBefore + amount;
        player->updateMyCredit(prize.balanceAfter);
        addToMeter(kind == PrizeKind::GiftBox ? SettingsKeys::MeterGiftBox : SettingsKeys::MeterBonusPrizes,
                   amount);
    });
    if (!written) return written;
    if (prizeObserver_) prizeObserver_(prize);
    return Status::success();
}

std::optional<SpinRecord> SpinJournal::spinInFlight() {
    if (!store().hasKey(SettingsKeys::SpinInFlight)) return std::nullopt;
    const std::string text = store().getStringForKey(SettingsKeys::SpinInFlight);
    if (!inFlightText_.empty() && text == inFlightText_) return inFlightRecord_;
    std::string error;
    std::optional<SpinRecord> record = SpinRecordCodec::decodeRecord(text, error);
    if (!record) engine::log("spin journal: the stored spin in flight is damaged (%s)", error.c_str());
    return record;
}

std::vector<SpinRecord> SpinJournal::recall() {
    return readRecall();
}

CreditMeters SpinJournal::meters() {
    CreditMeters read;
    auto readAll = [&read] {
        read.balance = UserData::getInstance()->getMyCredit();
        read.opening = meter(SettingsKeys::MeterOpening);
        read.bets = meter(SettingsKeys::MeterBets);
        read.pays = meter(SettingsKeys::MeterPays);
        read.giftBox = meter(SettingsKeys::MeterGiftBox);
        read.bonusPrizes = meter(SettingsKeys::MeterBonusPrizes);
        read.levelCredits = meter(SettingsKeys::MeterLevelCredits);
        read.spinsStarted = static_cast<int64_t>(meter(SettingsKeys::SpinsStarted));
        read.spinsSettled = static_cast<int64_t>(meter(SettingsKeys::SpinsSettled));
        read.lastSpinId = static_cast<int64_t>(meter(SettingsKeys::LastSpinId));
    };
    // One transaction gives one consistent reading while another process plays on the same store.
    // The meters are nearly always there already; looking inside the transaction costs no locks.
    bool consistent = false;
    bool present = false;
    auto readPresent = [&] {
        present = store().hasKey(SettingsKeys::MeterOpening);
        if (!present) return;
        readAll();
        consistent = true;
    };
    const Status first = store().transact(readPresent);
    if (first && present) return read;
    // A store that cannot take the meters still reads: every meter 0, the opening included.
    (void)ensureMeters();
    if (!first) {
        if (!consistent) readAll();
        return read;
    }
    if (store().transact([&] {
            readAll();
            consistent = true;
        })) {
        return read;
    }
    if (!consistent) readAll();
    return read;
}

bool SpinJournal::metersBalance() {
    return meters().balances();
}

void SpinJournal::setSettleObserver(std::function<void(const SpinRecord&)> observer) {
    settleObserver_ = std::move(observer);
}

void SpinJournal::setPrizeObserver(std::function<void(const PrizeRecord&)> observer) {
    prizeObserver_ = std::move(observer);
}
