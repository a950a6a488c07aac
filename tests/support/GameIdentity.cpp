// Every test program runs as the game does, under the game's names.
#include "GameIdentity.h"

namespace {

const bool identified = [] {
    engine::setAppIdentity(gameIdentity());
    return true;
}();

}  // namespace
