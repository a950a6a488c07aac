// The nudge phase of a spin that paid nothing, and the nudge rule over the screen's strip copy.

#include "GameUtils.h"
#include "ReelStrips.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "engine/scene/Audio.h"

using namespace engine;

// Handles one reel per call; update() schedules the next call 0.1 s after the reels stand still.
// The index is raised first, so it has to be -1 for reel 0 to be checked.
void CustomSlotsUI::checkNudgesInReels(float /*elapsed*/) {
    m_nudgeReel += 1;
    // Lets update() schedule the next reel's check; left true, the phase would stall.
    m_nudgeCheckScheduled = false;
    if (m_nudgeReel == kReelCount) {
        m_nudgePhaseOver = true;
        m_isNudging = false;
        // Nudges may have changed the centre symbols, so the line is read again before
        // spinEnded().
        m_result = getCurrentResultString();
        spinEnded();
        return;
    }
    const int reel = m_nudgeReel;
    SlotItem* centre = getReelItem(reel, m_centreIndex[reel]);
    if (centre && centre->getModel() && centre->getModel()->type == 0) {
        if (hasDownNudgeAtTop(reel)) {
            // A positive step moves the sprites down and raises the centre index, bringing the
            // symbol above onto the line; -1 does the reverse.
            m_stepsToGo[reel] = 1;
            m_reelsMoving = 1;
        } else if (hasUpNudgeAtBottom(reel)) {
            m_stepsToGo[reel] = -1;
            m_reelsMoving = 1;
        }
    }
    if (m_reelsMoving > 0) {
        audio().playEffect(GameUtils::getStdStringWithFormat("Sounds/nudge%d.mp3", m_nudgeSoundIndex), false,
                           1.0f, 0.0f, 1.0f);
        m_nudgeSoundIndex += 1;
        if (m_nudgeSoundIndex > 2) m_nudgeSoundIndex = 1;
    }
}

bool CustomSlotsUI::hasDownNudgeAtTop(int reel) {
    const int length = getReelLength(reel);
    if (length == 0) return false;
    // The strip is a ring: with length 20 and centre 19, the index above is 0.
    const int above = m_centreIndex[reel] + 1 >= length ? 0 : m_centreIndex[reel] + 1;
    return m_reelItems[reel][above]->getNudgeType() == 2;
}

bool CustomSlotsUI::hasUpNudgeAtBottom(int reel) {
    const int length = getReelLength(reel);
    if (length == 0) return false;
    const int below = m_centreIndex[reel] - 1 < 0 ? length - 1 : m_centreIndex[reel] - 1;
    return m_reelItems[reel][below]->getNudgeType() == 1;
}

// processSpin() records the pay from this before the reels move, so it has to agree with the
// nudges checkNudgesInReels() plays.
std::string CustomSlotsUI::getNudgedResultString(std::string result) {
    return ReelStrips::nudgedResultString(m_reelStrips, *SlotsDataManager::sharedManager(), result);
}

int CustomSlotsUI::getItemInReelAbove(int reel, int identifier) {
    return ReelStrips::itemInReelAbove(m_reelStrips, reel, identifier);
}

int CustomSlotsUI::getItemInReelBelow(int reel, int identifier) {
    return ReelStrips::itemInReelBelow(m_reelStrips, reel, identifier);
}
