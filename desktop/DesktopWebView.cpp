/*
 * Shows a panel where a web page would be and passes the address to the system browser. loadURL
 * replaces the view's panel, lays it out and calls openPanel, which checks the address and the
 * mode before it runs the opener. The opener's callback later writes the outcome on that same
 * panel. The panel's button comes back to openPanel through a closure, so a repeated open passes
 * the same checks as the first. The view owns the panel as its child; the backend keeps no pointer
 * to it.
 */
#include "DesktopWebView.h"

#include <algorithm>
#include <cctype>

#include "BrowserLauncher.h"
#include "engine/base/Log.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/SpriteFrameCache.h"

using engine::Color3B;
using engine::Color4B;
using engine::LayerColor;
using engine::Node;
using engine::Size;
using engine::Vec2;

namespace {

constexpr Color3B kGold(250, 200, 60);
constexpr Color3B kPale(200, 196, 225);
constexpr Color3B kGreen(120, 230, 140);
constexpr float kHeaderHeight = 96.0f;
constexpr float kButtonWidth = 300.0f;
constexpr float kButtonHeight = 72.0f;
constexpr float kMargin = 24.0f;
constexpr float kRim = 4.0f;

// A flat button face: a gold rim around a coloured body, with its caption.
Node* buttonFace(const Color4B& body, const std::string& caption, const std::string& fontFile) {
    Node* face = Node::create();
    face->setContentSize(Size(kButtonWidth, kButtonHeight));
    face->addChild(LayerColor::create(Color4B(kGold, 255), kButtonWidth, kButtonHeight));
    // Six units smaller each way and moved in by 3, the body is 294 by 66 inside 300 by 72 and
    // leaves a rim of 3 on each side.
    LayerColor* inner = LayerColor::create(body, kButtonWidth - 6, kButtonHeight - 6);
    inner->setPosition(3, 3);
    face->addChild(inner);
    // Without a label the face is still returned, so the button works with no caption.
    if (engine::Label* text = engine::Label::createWithTTF(caption, fontFile, 30)) {
        text->setPosition(kButtonWidth / 2, kButtonHeight / 2);
        face->addChild(text);
    }
    return face;
}

// Shrinks a label to a width, never enlarges it.
void fitWidth(engine::Label* label, float width) {
    if (!label) return;
    const float own = label->getContentSize().width;
    // The scale is set outright and not multiplied, so a shorter text goes back to 1. A label 800
    // wide in a width of 400 gets 0.5. The test for own > 0 prevents a division by zero when the
    // width is negative.
    label->setScale(own > width && own > 0 ? width / own : 1.0f);
}

std::string withoutScheme(const std::string& url) {
    for (const char* scheme : {"https://", "http://"}) {
        const std::string prefix(scheme);
        if (url.size() >= prefix.size() &&
            std::equal(prefix.begin(), prefix.end(), url.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
            return url.substr(prefix.size());
    }
    return url;
}

}  // namespace

// --- WebViewPanel -------------------------------------------------------------------------------

WebViewPanel* WebViewPanel::create(const std::string& url, const std::string& fontFile, OpenAgain openAgain) {
    // The panel comes back autoreleased, so the caller has to add it to a parent to keep it.
    return engine::createAutoreleased<WebViewPanel>(url, fontFile, std::move(openAgain));
}

engine::Label* WebViewPanel::addLabel(const std::string& text, float size, const Color3B& color) {
    engine::Label* label = engine::Label::createWithTTF(text, fontFile_, size);
    // The member then stays null, which is why layout() and setStatus() test each label before
    // using it.
    if (!label) return nullptr;
    label->setColor(color);
    label->setHorizontalAlignment(engine::TextHAlignment::CENTER);
    addChild(label, 1);
    return label;
}

bool WebViewPanel::init(const std::string& url, const std::string& fontFile, OpenAgain openAgain) {
    if (!Node::init()) return false;
    setName(kName);
    // The address and font are stored before any label is made: addLabel() reads fontFile_ and
    // getShownAddress() reads url_.
    url_ = url;
    fontFile_ = fontFile;
    openAgain_ = std::move(openAgain);

    rim_ = LayerColor::create(Color4B(kGold, 255));
    addChild(rim_, 0);
    background_ = LayerColor::create(Color4B(16, 10, 36, 255));
    addChild(background_, 0);
    // The screen's own trophy, when its sheet is loaded; the panel reads well without it.
    for (const char* frame : {"Lobby_leaderboard.png", "Slot_leaderboard.png"}) {
        // The first name found in the cache wins. When neither is there, icon_ stays null and
        // layout() passes over it.
        if (engine::SpriteFrame* found =
                engine::SpriteFrameCache::getInstance().getSpriteFrameByName(frame)) {
            icon_ = engine::Sprite::createWithSpriteFrame(found);
            icon_->setScale(1.6f);
            addChild(icon_, 1);
            break;
        }
    }
    header_ = LayerColor::create(Color4B(74, 28, 122, 255));
    addChild(header_, 0);
    title_ = addLabel(kTitle, 46, kGold);
    address_ = addLabel(getShownAddress(), 22, kPale);
    statusLabel_ = addLabel("", 28, kGreen);
    hint_ = addLabel("The leaderboard page shows in your web browser.", 18, kPale);

    Node* normal = buttonFace(Color4B(34, 150, 70, 255), kButton, fontFile_);
    Node* pressed = buttonFace(Color4B(22, 100, 46, 255), kButton, fontFile_);
    // The callback holds the panel by a plain pointer: a counted one would close a cycle of panel,
    // menu, item and callback, and none of them would be freed.
    auto* item = engine::MenuItemSprite::create(normal, pressed, [this](engine::Ref*) { pressOpen(); });
    engine::Menu* menu = engine::Menu::createWithItem(item);
    menu->setPosition(Vec2::ZERO);
    // Order 2 puts the menu above the plates at 0 and the texts and icon at 1.
    addChild(menu, 2);
    button_ = item;
    buttonMenu_ = menu;
    // Has to follow the creation of the plates and the button, which layout() uses without testing
    // them.
    layout();
    return true;
}

void WebViewPanel::onEnter() {
    Node::onEnter();
    layout();
}

void WebViewPanel::layout() {
    // During init() there is no parent yet, so this first pass works from the panel's own size.
    // With a size of zero the inner width would be 0 - 8, which is why the sizes below are held at
    // 0 or more.
    const Size size = getParent() ? getParent()->getContentSize() : getContentSize();
    setContentSize(size);
    setPosition(Vec2::ZERO);
    const float w = size.width;
    const float h = size.height;
    rim_->setContentSize(size);
    background_->setContentSize(Size(std::max(0.0f, w - 2 * kRim), std::max(0.0f, h - 2 * kRim)));
    background_->setPosition(kRim, kRim);
    header_->setContentSize(Size(std::max(0.0f, w - 2 * kRim), kHeaderHeight));
    // The header's top edge touches the rim: at a height of 600 it starts at 600 - 4 - 96 = 500
    // and ends at 596.
    header_->setPosition(kRim, h - kRim - kHeaderHeight);
    if (icon_) icon_->setPosition(w / 2, h * 0.74f);
    // The menu covers the panel from its origin, so the button can be placed in the panel's own
    // coordinates.
    buttonMenu_->setContentSize(size);
    if (title_) title_->setPosition(w / 2, h - kHeaderHeight / 2);
    if (address_) {
        address_->setPosition(w / 2, h * 0.62f);
        fitWidth(address_, w - 2 * kMargin);
    }
    if (statusLabel_) {
        statusLabel_->setPosition(w / 2, h * 0.52f);
        fitWidth(statusLabel_, w - 2 * kMargin);
    }
    button_->setPosition(w / 2, h * 0.38f);
    if (hint_) {
        hint_->setPosition(w / 2, kMargin * 2);
        fitWidth(hint_, w - 2 * kMargin);
    }
}

void WebViewPanel::setStatus(const std::string& text) {
    status_ = text;
    if (statusLabel_) {
        statusLabel_->setString(text);
        // Compares the characters, not the pointers. Success alone is green; waiting, refusal and
        // failure are gold.
        statusLabel_->setColor(text == kOpened ? kGreen : kGold);
        // The new text has another width, and nothing else fits it again until the next layout().
        fitWidth(statusLabel_, getContentSize().width - 2 * kMargin);
    }
    // Nothing to offer for an address the browser may not have.
    button_->setVisible(text != kRefused);
}

std::string WebViewPanel::getShownAddress() const {
    return DesktopWebView::shortenAddress(url_);
}

void WebViewPanel::pressOpen() {
    if (openAgain_) openAgain_(*this);
}

// --- DesktopWebView -----------------------------------------------------------------------------

DesktopWebView::Mode DesktopWebView::modeFor(const RunnerOptions& options) {
    return options.screenshot.empty() ? Mode::Window : Mode::Offscreen;
}

std::string DesktopWebView::shortenAddress(const std::string& url, std::size_t maxChars) {
    std::string shown = withoutScheme(url);
    if (shown.size() <= maxChars) return shown;
    // Makes room for the dots: with a limit of 44, an address of 60 characters keeps 41 and ends
    // up exactly 44 long.
    const std::size_t kept = maxChars > 3 ? maxChars - 3 : 0;
    return shown.substr(0, kept) + "...";
}

DesktopWebView::DesktopWebView(Mode mode, std::string fontFile, Opener opener)
    : mode_(mode), fontFile_(std::move(fontFile)), opener_(std::move(opener)) {
    // An empty opener is replaced here, so openPanel() can call it without a test.
    if (!opener_)
        opener_ = [](const std::string& url, Opened opened) {
            return openInSystemBrowser(url, std::move(opened));
        };
}

WebViewPanel* DesktopWebView::panelOf(const engine::WebView& view) {
    for (const auto& child : view.getChildren()) {
        // Looks for the type and not the name, and takes the first match; loadURL() keeps it to
        // one panel by removing the old one.
        if (auto* panel = dynamic_cast<WebViewPanel*>(child.get())) return panel;
    }
    return nullptr;
}

void DesktopWebView::loadURL(engine::WebView& view, const std::string& url) {
    // An opening still under way for the old panel reports to that panel, so its outcome cannot
    // show up on the new one.
    if (WebViewPanel* old = panelOf(view)) old->removeFromParentAndCleanup(true);
    // The panel asks through a copy of the opener and the mode, so it never outlives what it calls.
    const Mode mode = mode_;
    const Opener opener = opener_;
    auto openAgain = [mode, opener](WebViewPanel& panel) { openPanel(mode, opener, panel); };
    WebViewPanel* panel = WebViewPanel::create(url, fontFile_, openAgain);
    view.addChild(panel, 0);
    // The parent's size is known only after addChild(), and setStatus() in openPanel() fits its
    // text to the width set here.
    panel->layout();
    openPanel(mode_, opener_, *panel);
}

void DesktopWebView::openPanel(Mode mode, const Opener& opener, WebViewPanel& panel) {
    const std::string& url = panel.getURL();
    // Tested before the mode, so an offscreen picture shows the refusal as well.
    if (!isBrowsableAddress(url)) {
        engine::log("Web view: not an http or https address, not opened: %s", url.c_str());
        panel.setStatus(WebViewPanel::kRefused);
        return;
    }
    if (mode != Mode::Window) {
        engine::log("Web view: offscreen run, %s is not opened in the browser", url.c_str());
        panel.setStatus("");
        return;
    }
    // Said before the opener runs: it may tell its outcome at once.
    panel.setStatus(WebViewPanel::kOpening);
    // The browser may answer after the view has closed. This reference keeps the panel alive until
    // the callback itself is gone.
    engine::RefPtr<WebViewPanel> told(&panel);
    engine::Status started = opener(url, [told](engine::Status opened) {
        if (!opened) engine::log("Web view: %s", opened.error().c_str());
        told->setStatus(opened ? WebViewPanel::kOpened : WebViewPanel::kOpenFailed);
    });
    // Covers an opener that could not even start; a later outcome arrives through the callback.
    if (!started) {
        engine::log("Web view: %s", started.error().c_str());
        panel.setStatus(WebViewPanel::kOpenFailed);
    }
}

void DesktopWebView::closed(engine::WebView& /*view*/) {}
