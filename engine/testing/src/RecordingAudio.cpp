/*
 * Keeps sound requests in memory instead of playing them, so that a test can ask afterwards what
 * was started, stopped and set. Effects go into one list under the id handed out when they start.
 * Stopping marks an entry rather than removing it, so the list stays a full history until clear().
 */
#include "engine/testing/RecordingAudio.h"

#include <algorithm>

namespace engine::testing {

void RecordingAudio::playBackgroundMusic(const std::string& file, bool loop) {
    music_.push_back(Music{file, loop});
    musicPlaying_ = true;
}

void RecordingAudio::stopBackgroundMusic() {
    musicPlaying_ = false;
    ++musicStops_;
}

void RecordingAudio::setBackgroundMusicVolume(float volume) {
    musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
    volumes_.emplace_back("music", musicVolume_);
}

unsigned int RecordingAudio::playEffect(const std::string& file, bool loop, float pitch, float pan,
                                        float gain) {
    effects_.push_back(Effect{nextId_, file, loop, pitch, pan, gain, false});
    return nextId_++;
}

void RecordingAudio::stopEffect(unsigned int id) {
    for (Effect& effect : effects_) {
        if (effect.id == id) effect.stopped = true;
    }
}

void RecordingAudio::stopAllEffects() {
    for (Effect& effect : effects_) effect.stopped = true;
}

void RecordingAudio::setEffectsVolume(float volume) {
    effectsVolume_ = std::clamp(volume, 0.0f, 1.0f);
    volumes_.emplace_back("effects", effectsVolume_);
}

// The result points into effects_, so it must not be kept past clear().
const RecordingAudio::Effect* RecordingAudio::effect(unsigned int id) const {
    for (const Effect& effect : effects_) {
        if (effect.id == id) return &effect;
    }
    return nullptr;
}

std::vector<std::string> RecordingAudio::effectFiles() const {
    std::vector<std::string> files;
    for (const Effect& effect : effects_) files.push_back(effect.file);
    return files;
}

// Forgets the history but not the state: musicPlaying_, both volumes and nextId_ keep their
// values, so an id from before the call does not come to mean a new effect.
void RecordingAudio::clear() {
    music_.clear();
    musicStops_ = 0;
    effects_.clear();
    volumes_.clear();
}

}  // namespace engine::testing
