#pragma once

// Opening a web address in the player's browser. The address goes to the opener program as one
// argument of its own; no shell ever sees it, so nothing in it can run as a command.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Result.h"

/// The program that hands an address to the desktop's browser.
inline constexpr const char* kBrowserOpener = "xdg-open";

/// Whether the address may go to the browser: http or https (any case), a host, and only
/// characters an address may hold (no spaces, controls or quotes).
bool isBrowsableAddress(const std::string& url);
/// The opener's argument list for an address: the program, then the address as one argument.
std::vector<std::string> browserCommand(const std::string& url);
/// Starts a program found along PATH with these arguments, its input from /dev/null, without a
/// shell. The caller reaps the returned process. The failure names the program and the reason.
engine::Result<pid_t> spawnProgram(const std::vector<std::string>& arguments);
/// Starts the opener for a browsable address; the caller reaps it. Refuses any other address.
engine::Result<pid_t> launchBrowser(const std::string& url);
/// How long the opener may keep running before the browser counts as started in its place.
inline constexpr int kOpenerSettleMilliseconds = 3000;
/// What became of a started opener, told on the main thread.
using BrowserOpened = std::function<void(engine::Status opened)>;
/// Starts the opener for a browsable address and reaps it in the background when it ends. A
/// failed start is returned and `opened` never runs; otherwise `opened` (may be null) runs later on
/// the main thread: success when the opener exited with status 0 or still runs after
/// `settleMilliseconds`, the failure naming the exit status or signal otherwise.
engine::Status openInSystemBrowser(const std::string& url, BrowserOpened opened,
                                   int settleMilliseconds = kOpenerSettleMilliseconds);
