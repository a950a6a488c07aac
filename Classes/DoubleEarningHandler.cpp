/*
 * Limits how often the double-earnings offer appears, using the time of its last showing kept in
 * the settings store. canShowPopup() only reads that time; the caller has to call
 * updatePopupLastShownTime() when the popup is shown, or the interval never starts.
 */
#include "DoubleEarningHandler.h"

#include <cmath>

#include "AdsManager.h"
#include "GameUtils.h"
#include "SettingsKeys.h"
#include "engine/base/SettingsStore.h"

namespace {

constexpr double kPopupIntervalSeconds = 300;

}  // namespace

DoubleEarningHandler* DoubleEarningHandler::getInstance() {
    static DoubleEarningHandler* instance = [] {
        DoubleEarningHandler* created = new DoubleEarningHandler();
        created->init();
        return created;
    }();
    return instance;
}

bool DoubleEarningHandler::canShowPopup() {
    if (!AdsManager::sharedManager()->videoAdsAvailable) return false;
    double last = getLastPopupShownTime();
    // Zero stands for never shown: it is the default for a missing key and the result for a
    // non-finite stored value.
    if (last == 0) return true;
    // Truncated like the other elapsed times; compared in double so a damaged time cannot overflow.
    double elapsed = std::trunc(static_cast<double>(GameUtils::getCurrentTimeInSecond()) - last);
    // Exactly 300 seconds is still too soon; 301 is enough. A clock set back makes elapsed
    // negative, which also refuses.
    return elapsed > kPopupIntervalSeconds;
}

void DoubleEarningHandler::updatePopupLastShownTime() {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    store.setStringForKey(
        SettingsKeys::DoublePopupLastShownTime,
        GameUtils::getStringFromDouble(static_cast<double>(GameUtils::getCurrentTimeInSecond())));
    // Flushed at once rather than left for a later write by other code.
    store.flush();
}

double DoubleEarningHandler::getLastPopupShownTime() {
    double value = GameUtils::getDoubleFromString(
        engine::SettingsStore::getInstance().getStringForKey(SettingsKeys::DoublePopupLastShownTime, "0"));
    return std::isfinite(value) ? value : 0.0;
}
