#pragma once

// Internal to the SDL backend: SDL_mixer's functions, loaded when sound is first opened instead of
// with the program. The library and the decoders it pulls in cost the start-up about 7 ms of
// loading and linking before the first frame, and a muted game never needs them.

#include <SDL_mixer.h>

#include <string>

namespace engine::sdl {

/// The functions of SDL_mixer the backend calls.
struct MixerLibrary {
    decltype(&Mix_Init) Init;
    decltype(&Mix_Quit) Quit;
    decltype(&Mix_OpenAudio) OpenAudio;
    decltype(&Mix_CloseAudio) CloseAudio;
    decltype(&Mix_QuerySpec) QuerySpec;
    decltype(&Mix_AllocateChannels) AllocateChannels;
    decltype(&Mix_LoadMUS) LoadMUS;
    decltype(&Mix_FreeMusic) FreeMusic;
    decltype(&Mix_FadeInMusic) FadeInMusic;
    decltype(&Mix_FadeOutMusic) FadeOutMusic;
    decltype(&Mix_FadingMusic) FadingMusic;
    decltype(&Mix_PlayingMusic) PlayingMusic;
    decltype(&Mix_HaltMusic) HaltMusic;
    decltype(&Mix_VolumeMusic) VolumeMusic;
    decltype(&Mix_LoadWAV_RW) LoadWAV_RW;
    decltype(&Mix_FreeChunk) FreeChunk;
    decltype(&Mix_PlayChannelTimed) PlayChannelTimed;
    decltype(&Mix_Playing) Playing;
    decltype(&Mix_GetChunk) GetChunk;
    decltype(&Mix_HaltChannel) HaltChannel;
    decltype(&Mix_Volume) Volume;
    decltype(&Mix_SetPanning) SetPanning;
};

/// The library, loaded on first use and kept; null when it cannot be (why in *error).
const MixerLibrary* loadMixer(std::string* error);

}  // namespace engine::sdl
