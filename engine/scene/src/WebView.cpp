/*
 * A node that stands in the scene for a web page while an installed backend does the actual
 * loading. Loading and closing are passed to whichever backend is installed at that moment, and
 * are skipped when there is none. The node itself draws only a white rectangle over its area.
 */
#include "engine/scene/WebView.h"

#include "engine/scene/RenderBackend.h"

namespace engine {
namespace {

// Never destroyed: web views that die during exit still ask for it.
std::shared_ptr<WebViewBackend>& currentBackend() {
    static auto* backend = new std::shared_ptr<WebViewBackend>();
    return *backend;
}

}  // namespace

WebView* WebView::create() {
    return createAutoreleased<WebView>();
}

WebView::~WebView() {
    // A view that left the scene has already reported this from onExit, so a backend can hear
    // closed() more than once for the same view.
    if (WebViewBackend* backend = getBackend()) backend->closed(*this);
}

bool WebView::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    return true;
}

void WebView::loadURL(const std::string& url) {
    // Remembered even when no backend is there to load it.
    url_ = url;
    if (WebViewBackend* backend = getBackend()) backend->loadURL(*this, url);
}

void WebView::onExit() {
    Node::onExit();
    if (WebViewBackend* backend = getBackend()) backend->closed(*this);
}

void WebView::draw(const DrawContext& context) {
    if (!context.backend) return;
    const Size& size = getContentSize();
    SolidQuadCommand quad;
    quad.node = this;
    quad.kind = kindName();
    // The corners run from the bottom left, anticlockwise in the node's own space, and are
    // transformed one by one so rotation and skew are kept.
    quad.corners[0] = context.nodeToWorld.apply(Vec2(0, 0));
    quad.corners[1] = context.nodeToWorld.apply(Vec2(size.width, 0));
    quad.corners[2] = context.nodeToWorld.apply(Vec2(size.width, size.height));
    quad.corners[3] = context.nodeToWorld.apply(Vec2(0, size.height));
    quad.color = Color3B::WHITE;
    quad.opacity = context.displayedOpacity;
    context.backend->drawSolidQuad(quad);
}

std::shared_ptr<WebViewBackend> WebView::exchangeInstalled(std::shared_ptr<WebViewBackend> backend) {
    // The old backend is handed back to the caller, who can restore it later; passing null
    // uninstalls.
    std::shared_ptr<WebViewBackend> previous = std::move(currentBackend());
    currentBackend() = std::move(backend);
    return previous;
}

std::shared_ptr<WebViewBackend> WebView::installed() {
    return currentBackend();
}

WebViewBackend* WebView::getBackend() {
    // A borrowed pointer, valid while the backend stays installed or someone else shares it;
    // installed() returns a share instead.
    return currentBackend().get();
}

}  // namespace engine
