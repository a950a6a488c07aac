#pragma once

/// Starts the game in the page: mounts the saved-game folder, then runs the engine on the
/// browser's animation frames. Returns at once; the frames go on after main() has returned.
void runWeb();
