#pragma once

#include <string>
#include <vector>

#include "engine/scene/Audio.h"

namespace engine::testing {

/// An audio engine that plays nothing and remembers everything it was asked.
class RecordingAudio : public AudioEngine {
public:
    struct Music {
        std::string file;
        bool loop = false;
    };
    struct Effect {
        unsigned int id = 0;
        std::string file;
        bool loop = false;
        float pitch = 1.0f;
        float pan = 0.0f;
        float gain = 1.0f;
        bool stopped = false;
    };

    void playBackgroundMusic(const std::string& file, bool loop) override;
    void stopBackgroundMusic() override;
    bool isBackgroundMusicPlaying() const override { return musicPlaying_; }
    void setBackgroundMusicVolume(float volume) override;
    float getBackgroundMusicVolume() const override { return musicVolume_; }
    unsigned int playEffect(const std::string& file, bool loop, float pitch, float pan, float gain) override;
    void stopEffect(unsigned int id) override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override { return effectsVolume_; }

    /// Every music start, in order.
    const std::vector<Music>& musicHistory() const { return music_; }
    /// The track playing now (empty when none).
    std::string currentMusic() const {
        return musicPlaying_ && !music_.empty() ? music_.back().file : std::string();
    }
    /// How many times the music was stopped.
    int musicStops() const { return musicStops_; }
    /// Every effect played, in order; ids count from 1.
    const std::vector<Effect>& effects() const { return effects_; }
    /// The effect of an id, or null.
    const Effect* effect(unsigned int id) const;
    /// Files of the effects played, in order.
    std::vector<std::string> effectFiles() const;
    /// Every volume set, music and effects, in order ("music" or "effects", value).
    const std::vector<std::pair<std::string, float>>& volumeChanges() const { return volumes_; }
    /// Forgets the history (not the volumes or whether music plays).
    void clear();

private:
    std::vector<Music> music_;
    bool musicPlaying_ = false;
    int musicStops_ = 0;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    std::vector<Effect> effects_;
    unsigned int nextId_ = 1;
    std::vector<std::pair<std::string, float>> volumes_;
};

}  // namespace engine::testing
