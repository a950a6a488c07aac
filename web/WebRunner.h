#pragma once

#include <emscripten/em_macros.h>

/// Starts the game in the page: mounts the saved-game folder, then runs the engine on the
/// browser's animation frames. Returns at once; the frames go on after main() has returned.
void runWeb();

/// The recall the desktop's --recall prints, read from the store (empty before the game has opened
/// it); the page reaches it as window.vantorelle.recall().
extern "C" EMSCRIPTEN_KEEPALIVE const char* vantorelleRecall();
