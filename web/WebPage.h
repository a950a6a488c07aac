#pragma once

#include <string>

/// The page around the canvas (web/page.js): what the browser build shows outside the game's
/// drawing, and the browser's storage. Every call reaches the page at once.
namespace WebPage {

/// Queues a toast on the page; each shows for two seconds.
void toast(const std::string& message);
/// The simulated banner strip at the bottom of the page, labelled as such.
void setBannerShown(bool shown);
void setBannerUnit(const std::string& unit);
/// The simulated full-page interstitial: closes on a click or after five seconds.
void showInterstitial();
/// Starts the simulated five-second video; false when one plays already.
bool startVideo();
/// Videos that have played to the end since the last call.
int takeFinishedVideos();
/// Interstitials closed (clicked away or timed out) since the last call.
int takeClosedInterstitials();

/// A panel for the page at the address, shown as the text given, under the id.
void showPanel(int id, const std::string& url, const std::string& shownAddress);
/// Places a panel over the canvas; the rectangle in fractions of the canvas, from the top left.
void placePanel(int id, float left, float top, float width, float height, bool visible);
void closePanel(int id);

/// The device identifier kept in the browser's local storage (made there on first use).
std::string deviceId();

/// Mounts the browser's IndexedDB at the folder and starts reading what it holds.
void mountStore(const std::string& folder);
/// Whether the folder has been read (or failed to be).
bool isStoreReady();
/// Why the folder cannot be kept; empty when it can.
std::string storeFailure();
/// Writes the folder back to IndexedDB (once more after the current write when one runs); returns
/// the number of the write that carries everything in the folder now.
int syncStore();
/// Where the write with that number stands: 0 on its way, 1 written (it or a later one), 2 failed.
int storeWriteState(int write);

/// Says on the page that the game has ended.
void showEnded();

/// Asks the page for the package of one texture bucket (the name of its folder).
void loadBucket(const std::string& name);
/// 0 while the bucket's package is on its way, 1 once its files are in place, 2 if it failed.
int bucketState(const std::string& name);
/// Tells the page a frame was drawn and how long the game took over it, for the bench.
void frameDone(double milliseconds);

}  // namespace WebPage
