/*
 * Passes calls from the game to two JavaScript objects of the page: vantorellePage for toasts,
 * ads, panels and storage, and vantorelleBoot for texture buckets and frame times. No state is
 * kept on this side. Work that ends later is polled: callers ask again for counts, write numbers
 * or states. Text goes out as a pointer that UTF8ToString decodes during the call, and comes back
 * through fromPage, first its length and then its bytes.
 */
#include "WebPage.h"

#include <emscripten.h>

#include <vector>

namespace {

// A text the page hands back, copied through a buffer of the game's memory.
std::string fromPage(int length, void (*fill)(char* buffer, int size)) {
    // An empty text needs no buffer, and fill is not called for it.
    if (length <= 0) return {};
    // lengthBytesUTF8 leaves out the closing zero that stringToUTF8 writes: "abc" measures 3 and
    // needs 4 bytes.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    fill(buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data());
}

}  // namespace

namespace WebPage {

void toast(const std::string& message) {
    EM_ASM({ window.vantorellePage.toast(UTF8ToString($0)); }, message.c_str());
}

void setBannerShown(bool shown) {
    EM_ASM({ window.vantorellePage.setBannerShown($0 != 0); }, shown ? 1 : 0);
}

void setBannerUnit(const std::string& unit) {
    EM_ASM({ window.vantorellePage.setBannerUnit(UTF8ToString($0)); }, unit.c_str());
}

void showInterstitial() {
    EM_ASM({ window.vantorellePage.showInterstitial(); });
}

bool startVideo() {
    // Turned into 1 or 0 on the page, because EM_ASM_INT can hand back only an integer.
    return EM_ASM_INT({ return window.vantorellePage.startVideo() ? 1 : 0; }) != 0;
}

int takeClosedInterstitials() {
    return EM_ASM_INT({ return window.vantorellePage.takeClosedInterstitials(); });
}

int takeFinishedVideos() {
    return EM_ASM_INT({ return window.vantorellePage.takeFinishedVideos(); });
}

void showPanel(int id, const std::string& url, const std::string& shownAddress) {
    EM_ASM({ window.vantorellePage.showPanel($0, UTF8ToString($1), UTF8ToString($2)); }, id, url.c_str(),
           shownAddress.c_str());
}

void placePanel(int id, float left, float top, float width, float height, bool visible) {
    EM_ASM({ window.vantorellePage.placePanel($0, $1, $2, $3, $4, $5 != 0); }, id, left, top, width, height,
           visible ? 1 : 0);
}

void closePanel(int id) {
    EM_ASM({ window.vantorellePage.closePanel($0); }, id);
}

std::string deviceId() {
    const int length = EM_ASM_INT({ return lengthBytesUTF8(window.vantorellePage.deviceId()); });
    // The lambda captures nothing, as fill is a plain function pointer; it therefore asks the page
    // for the text a second time, and stringToUTF8 cuts it to the size measured before.
    return fromPage(length, [](char* buffer, int size) {
        EM_ASM({ stringToUTF8(window.vantorellePage.deviceId(), $0, $1); }, buffer, size);
    });
}

void mountStore(const std::string& folder) {
    // FS and IDBFS are Emscripten's own objects, visible inside this block, and are handed over so
    // the page's script can mount with them.
    EM_ASM({ window.vantorellePage.mountStore(FS, IDBFS, UTF8ToString($0)); }, folder.c_str());
}

bool isStoreReady() {
    return EM_ASM_INT({ return window.vantorellePage.storeReady() ? 1 : 0; }) != 0;
}

std::string storeFailure() {
    const int length = EM_ASM_INT({ return lengthBytesUTF8(window.vantorellePage.storeFailure()); });
    return fromPage(length, [](char* buffer, int size) {
        EM_ASM({ stringToUTF8(window.vantorellePage.storeFailure(), $0, $1); }, buffer, size);
    });
}

int syncStore() {
    return EM_ASM_INT({ return window.vantorellePage.syncStore(FS); });
}

int storeWriteState(int write) {
    // Expects a number that syncStore returned.
    return EM_ASM_INT({ return window.vantorellePage.storeWriteState($0); }, write);
}

void showEnded() {
    EM_ASM({ window.vantorellePage.ended(); });
}

void loadBucket(const std::string& name) {
    EM_ASM({ window.vantorelleBoot.loadBucket(UTF8ToString($0)); }, name.c_str());
}

int bucketState(const std::string& name) {
    return EM_ASM_INT({ return window.vantorelleBoot.bucketState(UTF8ToString($0)); }, name.c_str());
}

void frameDone(double milliseconds) {
    EM_ASM({ window.vantorelleBoot.frameDone($0); }, milliseconds);
}

}  // namespace WebPage
