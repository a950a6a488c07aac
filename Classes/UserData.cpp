/*
 * Reads the player's record from the shared settings store on each call and derives the rest from
 * it, so a change in the store shows at the next call. The spin count feeds one chain: spins
 * become points, and the levels table loaded by init turns points into a level and a percentage.
 * The balance and the timers' start times are stored as text and converted on the way in and out.
 * Both timers compare a stored start with the current clock, and methods that write to the store
 * end their writes with a flush.
 */
#include "UserData.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "GameUtils.h"
#include "SettingsKeys.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"

namespace {

constexpr char kLevelsFile[] = "Levels.plist";
constexpr int kGiftBoxIntervalSeconds = 10800;

engine::SettingsStore& store() {
    return engine::SettingsStore::getInstance();
}

// A stored time that is not a finite number counts as never, like text that is no number.
double readStoredTime(const char* key) {
    // A key that was never written reads as "0", so callers need to test only for 0 to recognise
    // "never".
    double value = GameUtils::getDoubleFromString(store().getStringForKey(key, "0"));
    return std::isfinite(value) ? value : 0.0;
}

// Elapsed whole seconds since a stored time, truncated; kept within range so a damaged
// time cannot overflow the arithmetic that follows.
int64_t secondsSince(double start) {
    // Whole seconds stay exact in a double up to 2^53, some 285 million years from now.
    double elapsed = static_cast<double>(GameUtils::getCurrentTimeInSecond()) - start;
    // Well inside the int64_t limit of about 9.2e18, so the cast is defined and a later duration -
    // elapsed still fits, even with elapsed at -4.0e18.
    constexpr double kLimit = 4.0e18;
    if (elapsed > kLimit) elapsed = kLimit;
    if (elapsed < -kLimit) elapsed = -kLimit;
    return static_cast<int64_t>(elapsed);
}

}  // namespace

// The static's initializer runs once, even if threads race for the first call, and init has
// finished before the pointer is handed out.
UserData* UserData::getInstance() {
    static UserData* instance = [] {
        UserData* created = new UserData();
        created->init();
        return created;
    }();
    return instance;
}

UserData* UserData::create() {
    return engine::createAutoreleased<UserData>();
}

bool UserData::init() {
    miniGameIndex = 0;
    // A file that cannot be read has been logged by the table's reader.
    std::shared_ptr<const LevelsTable> table = LevelsTable::read(kLevelsFile);
    // Findings do not make init fail: each is logged, and the level getters go on working with the
    // table that was returned.
    if (!table->findings().empty()) {
        for (const std::string& finding : table->findings()) engine::log("%s", finding.c_str());
        engine::log("%s: not used; levels follow an empty table", kLevelsFile);
    }
    levels_ = std::move(table);
    return true;
}

// Moves a balance still held as a number under CreditOld into the text key before reading. Zeroing
// the old key makes the move happen once; left in place, it would overwrite the current balance at
// every read. A player with neither key starts at 1000.
double UserData::getMyCredit() {
    double older = store().getDoubleForKey(SettingsKeys::CreditOld, 0.0);
    if (older != 0.0) {
        store().setStringForKey(SettingsKeys::CreditString, GameUtils::getStringFromDouble(older));
        store().setDoubleForKey(SettingsKeys::CreditOld, 0.0);
        store().flush();
    }
    return GameUtils::getDoubleFromString(store().getStringForKey(SettingsKeys::CreditString, "1000"));
}

void UserData::updateMyCredit(double credit) {
    store().setStringForKey(SettingsKeys::CreditString, GameUtils::getStringFromDouble(credit));
    store().flush();
}

void UserData::setMyDeviceUDID(std::string udid) {
    store().setStringForKey(SettingsKeys::DeviceUdid, udid);
    store().flush();
}

std::string UserData::getMyDeviceUDID() {
    return store().getStringForKey(SettingsKeys::DeviceUdid, "");
}

bool UserData::haveDeviceUDID() {
    return !getMyDeviceUDID().empty();
}

double UserData::getTotalSpinsCount() {
    return store().getDoubleForKey(SettingsKeys::TotalSpins, 0.0);
}

void UserData::incrementTotlalSpinsCount() {
    store().setDoubleForKey(SettingsKeys::TotalSpins, getTotalSpinsCount() + 1.0);
    store().flush();
}

namespace {

// One spin is worth 100 points, so 12 spins give 1200. The negated comparison also catches NaN,
// which fails every comparison and so ends up as 0 instead of reaching the cast.
int pointsOf(double spins) {
    double points = spins * 100.0;
    // Saturate: converting an out-of-range double to int is undefined.
    if (!(points < static_cast<double>(INT_MAX))) return points > 0 ? INT_MAX : 0;
    if (points < static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(points);
}

}  // namespace

int UserData::getCurrentPoints() {
    return pointsOf(getTotalSpinsCount());
}

int UserData::getCurrentLevel() {
    return levels_->levelAt(getCurrentPoints());
}

// Compares the levels before and after one more spin without changing the count, so it has to be
// asked before the spin is recorded. Once the points saturate at INT_MAX both sides are equal and
// the answer is false.
bool UserData::nextSpinReachesLevel() {
    const double spins = getTotalSpinsCount();
    return levels_->levelAt(pointsOf(spins + 1.0)) > levels_->levelAt(pointsOf(spins));
}

float UserData::getCurrentProgressPercent() {
    return getLevelProgress().percent;
}

UserData::LevelProgress UserData::getLevelProgress() {
    constexpr int64_t kBeyond = LevelsTable::kPointsPerLevelBeyondTable;
    // One read of the store: a screen shows both after every spin, and each read locks the file.
    const int64_t points = getCurrentPoints();
    const int level = levels_->levelAt(points);
    int count = levels_->pointsCount();
    int64_t lower = 0;
    int64_t upper = 0;
    // Inside the table a level spans two neighbouring cumulative entries: with bounds 1000 and
    // 1500, 1200 points give 200 * 100 / 500 = 40 percent.
    if (level < count) {
        lower = levels_->cumulativePoints(level);
        upper = levels_->cumulativePoints(level + 1);
    } else {
        // Past the last entry each level has the same width, counted from the table's final total.
        // The level difference is widened before multiplying so the product is computed in 64
        // bits.
        lower = levels_->cumulativePoints(count) + static_cast<int64_t>(level - count) * kBeyond;
        upper = lower + kBeyond;
    }
    return {level, static_cast<float>(points - lower) * 100.0f / static_cast<float>(upper - lower)};
}

bool UserData::canShowGiftBox() {
    double last = getGiftBoxLastShownTime();
    if (last == 0) return true;
    // Strictly greater: after exactly 10800 seconds the box is still held back, and at 10801 it
    // may be shown.
    return secondsSince(last) > kGiftBoxIntervalSeconds;
}

bool UserData::claimGiftBox() {
    bool claimed = false;
    engine::Status recorded = store().transact([&] {
        if (!canShowGiftBox()) return;
        updateGiftBoxLastShownTime();
        claimed = true;
    });
    // Both parts are needed: the lambda may have set claimed although the store then failed to
    // commit the record.
    return recorded.ok() && claimed;
}

void UserData::updateGiftBoxLastShownTime() {
    store().setStringForKey(
        SettingsKeys::GiftBoxLastShownTime,
        GameUtils::getStringFromDouble(static_cast<double>(GameUtils::getCurrentTimeInSecond())));
    store().flush();
}

double UserData::getGiftBoxLastShownTime() {
    return readStoredTime(SettingsKeys::GiftBoxLastShownTime);
}

void UserData::addDoubleWinTime(int seconds) {
    const int64_t now = GameUtils::getCurrentTimeInSecond();
    double start = readStoredTime(SettingsKeys::DoubleWinStartTime);
    int duration = store().getIntegerForKey(SettingsKeys::DoubleWinTime, 0);
    int64_t elapsed = secondsSince(start);
    // While a period runs, its start stays and only the duration grows: 100 seconds into a 600
    // second period, adding 300 stores 900 and leaves 800. The sum is formed in 64 bits and capped
    // at INT_MAX.
    if (start != 0 && elapsed <= duration) {
        int64_t extended = static_cast<int64_t>(duration) + seconds;
        store().setIntegerForKey(SettingsKeys::DoubleWinTime,
                                 static_cast<int>(std::min<int64_t>(extended, INT_MAX)));
    } else {
        // With no period running, a new one starts now, and the old duration is replaced, not
        // added to.
        store().setStringForKey(SettingsKeys::DoubleWinStartTime,
                                GameUtils::getStringFromDouble(static_cast<double>(now)));
        store().setIntegerForKey(SettingsKeys::DoubleWinTime, seconds);
    }
    store().flush();
}

int UserData::getRemainingDoubleWinTime() {
    double start = readStoredTime(SettingsKeys::DoubleWinStartTime);
    int duration = store().getIntegerForKey(SettingsKeys::DoubleWinTime, 0);
    int64_t elapsed = secondsSince(start);
    if (start == 0 || elapsed > duration) return 0;
    // A 600 second period begun 200 seconds ago leaves 400. The cap matters when the stored start
    // lies ahead of the clock, since a negative elapsed makes the difference larger than the
    // duration.
    return static_cast<int>(std::min<int64_t>(duration - elapsed, INT_MAX));
}

std::string UserData::getSlotPrefix() {
    return slotPrefix;
}

void UserData::setSlotPrefix(std::string prefix) {
    slotPrefix = std::move(prefix);
}
