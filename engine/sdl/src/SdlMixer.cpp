/*
 * Hands out one table of SDL_mixer function pointers for the whole program. Under Emscripten it is
 * filled with the addresses of the linked functions; elsewhere loadMixer opens the shared library
 * on the first call and looks up each function by name. Function statics keep the outcome, so
 * later calls get the same table or the same failure without another attempt. Callers receive a
 * table only when every lookup succeeded.
 */
#include "SdlMixer.h"

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

namespace engine::sdl {
namespace {

#ifdef __EMSCRIPTEN__
// The browser build links everything into one program; there is nothing to load.
MixerLibrary linked() {
    // The initialisers are matched to MixerLibrary's fields by position, so the order here must be
    // the header's. Swapping two of the same type, such as Mix_Quit and Mix_CloseAudio, would
    // still compile.
    return MixerLibrary{&Mix_Init,
                        &Mix_Quit,
                        &Mix_OpenAudio,
                        &Mix_CloseAudio,
                        &Mix_QuerySpec,
                        &Mix_AllocateChannels,
                        &Mix_LoadMUS,
                        &Mix_FreeMusic,
                        &Mix_FadeInMusic,
                        &Mix_FadeOutMusic,
                        &Mix_FadingMusic,
                        &Mix_PlayingMusic,
                        &Mix_HaltMusic,
                        &Mix_VolumeMusic,
                        &Mix_LoadWAV_RW,
                        &Mix_FreeChunk,
                        &Mix_PlayChannelTimed,
                        &Mix_Playing,
                        &Mix_GetChunk,
                        &Mix_HaltChannel,
                        &Mix_Volume,
                        &Mix_SetPanning};
}
#else
constexpr const char* kLibrary = "libSDL2_mixer-2.0.so.0";

// Fills one function; false (with the name in *missing) when the library lacks it.
template <typename Function>
bool find(void* library, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    // Only the first absent name is kept, so the message names one function even when several are
    // absent.
    if (!function && missing.empty()) missing = name;
    return function != nullptr;
}
#endif

}  // namespace

const MixerLibrary* loadMixer(std::string* error) {
#ifdef __EMSCRIPTEN__
    (void)error;
    static const MixerLibrary library = linked();
    return &library;
#else
    static MixerLibrary library{};
    static bool loaded = false;
    // Doubles as the mark of a failed attempt: once it holds text, later calls skip the loading
    // and return null with the same message.
    static std::string failure;
    if (loaded) return &library;
    if (failure.empty()) {
        // RTLD_NOW resolves the library's own undefined symbols here, so an unmet dependency fails
        // this call rather than a later one during play.
        void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror clears its message when read, so the result is kept and tested instead of
            // calling it twice.
            const char* why = dlerror();
            failure = std::string("cannot load ") + kLibrary + ": " + (why ? why : "unknown reason");
        } else {
            std::string missing;
            MixerLibrary& l = library;
            bool all = find(handle, "Mix_Init", l.Init, missing);
            all &= find(handle, "Mix_Quit", l.Quit, missing);
            all &= find(handle, "Mix_OpenAudio", l.OpenAudio, missing);
            all &= find(handle, "Mix_CloseAudio", l.CloseAudio, missing);
            all &= find(handle, "Mix_QuerySpec", l.QuerySpec, missing);
            all &= find(handle, "Mix_AllocateChannels", l.AllocateChannels, missing);
            all &= find(handle, "Mix_LoadMUS", l.LoadMUS, missing);
            all &= find(handle, "Mix_FreeMusic", l.FreeMusic, missing);
            all &= find(handle, "Mix_FadeInMusic", l.FadeInMusic, missing);
            all &= find(handle, "Mix_FadeOutMusic", l.FadeOutMusic, missing);
            all &= find(handle, "Mix_FadingMusic", l.FadingMusic, missing);
            all &= find(handle, "Mix_PlayingMusic", l.PlayingMusic, missing);
            all &= find(handle, "Mix_HaltMusic", l.HaltMusic, missing);
            all &= find(handle, "Mix_VolumeMusic", l.VolumeMusic, missing);
            all &= find(handle, "Mix_LoadWAV_RW", l.LoadWAV_RW, missing);
            all &= find(handle, "Mix_FreeChunk", l.FreeChunk, missing);
            all &= find(handle, "Mix_PlayChannelTimed", l.PlayChannelTimed, missing);
            all &= find(handle, "Mix_Playing", l.Playing, missing);
            all &= find(handle, "Mix_GetChunk", l.GetChunk, missing);
            all &= find(handle, "Mix_HaltChannel", l.HaltChannel, missing);
            all &= find(handle, "Mix_Volume", l.Volume, missing);
            all &= find(handle, "Mix_SetPanning", l.SetPanning, missing);
            if (all) {
                loaded = true;
                return &library;
            }
            failure = std::string(kLibrary) + " lacks " + missing;
        }
    }
    if (error) *error = failure;
    return nullptr;
#endif
}

}  // namespace engine::sdl
