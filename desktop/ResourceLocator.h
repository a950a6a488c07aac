#pragma once

#include <string>

#include "engine/base/Result.h"

/// The game's resource folder (the one holding "Graphics"): the folder asked for, else
/// <program folder>/../Resources as in the build tree, else the installed
/// <prefix>/share/vantorelle. The failure names the folders tried.
engine::Result<std::string> findResources(const std::string& requested);
/// The window's icon inside a resource folder.
std::string windowIconFile(const std::string& resources);
/// The folder of the running program, ending without "/" (empty when unknown).
std::string programFolder();
