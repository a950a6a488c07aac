// The browser game: names the game and hands over to the runner, which goes on after main returns.

#include "GameIdentity.h"
#include "WebRunner.h"

int main() {
    engine::setAppIdentity(gameIdentity());
    runWeb();
    return 0;
}
