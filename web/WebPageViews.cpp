/*
 * Keeps one page panel for each web view that has loaded an address, and moves the panels along
 * with their views. The map is keyed by the plain view pointer, which place follows, so closed
 * must be called before a view is destroyed.
 */
#include "WebPageViews.h"

#include <algorithm>
#include <cmath>

#include "WebPage.h"
#include "engine/scene/Director.h"

namespace {

std::string withoutScheme(const std::string& url) {
    const std::size_t scheme = url.find("://");
    return scheme == std::string::npos ? url : url.substr(scheme + 3);
}

}  // namespace

WebPageViews::~WebPageViews() {
    for (const auto& [view, id] : panels_) WebPage::closePanel(id);
}

void WebPageViews::loadURL(engine::WebView& view, const std::string& url) {
    // Drops the panel of an earlier address first; otherwise the new id would overwrite the old
    // one and that panel could no longer be closed.
    closed(view);
    const int id = nextId_++;
    panels_[&view] = id;
    WebPage::showPanel(id, url, withoutScheme(url));
    place();
}

void WebPageViews::closed(engine::WebView& view) {
    auto found = panels_.find(&view);
    if (found == panels_.end()) return;
    WebPage::closePanel(found->second);
    panels_.erase(found);
}

void WebPageViews::place() {
    const engine::Size world = engine::Director::getInstance().getWinSize();
    if (world.width <= 0 || world.height <= 0) return;
    for (const auto& [view, id] : panels_) {
        const engine::Size size = view->getContentSize();
        const engine::Vec2 a = view->convertToWorldSpace(engine::Vec2(0, 0));
        const engine::Vec2 b = view->convertToWorldSpace(engine::Vec2(size.width, size.height));
        const float left = std::min(a.x, b.x) / world.width;
        // World y grows upward and page y downward: in a world 600 high, a view from 150 to 450
        // gets top 1 - 450/600 = 0.25 and height 0.5.
        const float top = 1.0f - std::max(a.y, b.y) / world.height;
        const float width = std::abs(b.x - a.x) / world.width;
        const float height = std::abs(b.y - a.y) / world.height;
        WebPage::placePanel(id, left, top, width, height, view->isRunning() && view->isVisible());
    }
}
