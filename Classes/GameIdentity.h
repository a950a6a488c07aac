#pragma once

#include "engine/base/AppIdentity.h"

/// The game's names: its window title, its data folder and scratch files, its environment variables.
/// Saves are found by these, so they never change.
inline engine::AppIdentity gameIdentity() {
    return {"Vantorelle", "vantorelle", "VANTORELLE"};
}
