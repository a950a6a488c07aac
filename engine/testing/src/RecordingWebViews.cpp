/*
 * Notes the URLs that web views are asked to load and which views are open.
 */
#include "engine/testing/RecordingWebViews.h"

#include <algorithm>

namespace engine::testing {

void RecordingWebViews::loadURL(WebView& view, const std::string& url) {
    loads_.push_back(Load{&view, url});
    // A view that loads several pages is listed as open once, though loads_ gets an entry for
    // each.
    if (std::find(open_.begin(), open_.end(), &view) == open_.end()) open_.push_back(&view);
}

void RecordingWebViews::closed(WebView& view) {
    open_.erase(std::remove(open_.begin(), open_.end(), &view), open_.end());
}

std::vector<std::string> RecordingWebViews::urls() const {
    std::vector<std::string> all;
    for (const Load& load : loads_) all.push_back(load.url);
    return all;
}

}  // namespace engine::testing
