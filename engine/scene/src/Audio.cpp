/*
 * Keeps one installed audio engine for the program, starting with a silent one that plays nothing
 * but tracks volumes, music state and effect ids.
 */
#include "engine/scene/Audio.h"

#include <algorithm>

namespace engine {
namespace {

// Never destroyed: screens that die during exit still stop their sounds through it.
std::shared_ptr<AudioEngine>& current() {
    static auto* engine = new std::shared_ptr<AudioEngine>(std::make_shared<SilentAudioEngine>());
    return *engine;
}

}  // namespace

void SilentAudioEngine::playBackgroundMusic(const std::string&, bool) {
    musicPlaying_ = true;
}

void SilentAudioEngine::setBackgroundMusicVolume(float volume) {
    musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

unsigned int SilentAudioEngine::playEffect(const std::string&, bool, float, float, float) {
    // Ids still advance without sound, so callers get a different id for successive effects.
    return nextId_++;
}

void SilentAudioEngine::setEffectsVolume(float volume) {
    effectsVolume_ = std::clamp(volume, 0.0f, 1.0f);
}

// The reference does not keep the engine alive; code that must outlast an exchange should hold the
// pointer from installed().
AudioEngine& audio() {
    return *current();
}

std::shared_ptr<AudioEngine> AudioEngine::exchangeInstalled(std::shared_ptr<AudioEngine> engine) {
    std::shared_ptr<AudioEngine> previous = std::move(current());
    // A null argument installs a fresh silent engine, so audio() has an object to dereference
    // afterwards.
    current() = engine ? std::move(engine) : std::make_shared<SilentAudioEngine>();
    return previous;
}

std::shared_ptr<AudioEngine> AudioEngine::installed() {
    return current();
}

}  // namespace engine
