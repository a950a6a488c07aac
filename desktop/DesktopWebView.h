#pragma once

#include <functional>
#include <string>

#include "RunnerOptions.h"
#include "engine/base/Result.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/WebView.h"

/// What the desktop shows inside a web view: a panel over the view's rectangle with the title, the
/// address shortened, whether the page went to the browser, and an "Open in browser" button.
class WebViewPanel : public engine::Node {
public:
    /// Name of the panel among the web view's children.
    static constexpr const char* kName = "webViewPanel";
    static constexpr const char* kTitle = "Leaderboard";
    static constexpr const char* kOpening = "Opening your browser...";
    static constexpr const char* kOpened = "Opened in your browser";
    static constexpr const char* kOpenFailed = "Your browser could not be opened";
    static constexpr const char* kRefused = "This address cannot be opened";
    static constexpr const char* kButton = "Open in browser";

    /// The button asks this to open the address again.
    using OpenAgain = std::function<void(WebViewPanel& panel)>;

    static WebViewPanel* create(const std::string& url, const std::string& fontFile, OpenAgain openAgain);
    using engine::Node::init;
    bool init(const std::string& url, const std::string& fontFile, OpenAgain openAgain);
    const char* kindName() const override { return "WebViewPanel"; }
    /// Lays the panel out again over its view's content, which is final once the view is added.
    void onEnter() override;

    /// Fits the panel to its parent's content rectangle.
    void layout();
    /// The status line ("" when the page was not sent anywhere).
    void setStatus(const std::string& text);
    const std::string& getStatus() const { return status_; }
    const std::string& getURL() const { return url_; }
    /// The address as the panel shows it.
    std::string getShownAddress() const;
    /// The "Open in browser" button (null when the address cannot be opened at all).
    engine::Node* getOpenButton() const { return button_; }
    /// What a press of the button does.
    void pressOpen();

private:
    engine::Label* addLabel(const std::string& text, float size, const engine::Color3B& color);

    std::string url_;
    std::string fontFile_;
    std::string status_;
    OpenAgain openAgain_;
    engine::LayerColor* rim_ = nullptr;
    engine::LayerColor* background_ = nullptr;
    engine::Sprite* icon_ = nullptr;
    engine::LayerColor* header_ = nullptr;
    engine::Label* title_ = nullptr;
    engine::Label* address_ = nullptr;
    engine::Label* statusLabel_ = nullptr;
    engine::Label* hint_ = nullptr;
    engine::Node* button_ = nullptr;
    engine::Node* buttonMenu_ = nullptr;
};

/// The desktop's web views: each view shows a WebViewPanel. In a window the address also goes to
/// the system browser, at once and again from the panel's button; offscreen (screenshots) and in
/// tests nothing is ever opened.
class DesktopWebView : public engine::WebViewBackend {
public:
    enum class Mode { Offscreen, Window };
    /// What became of an opened address, told on the main thread (success: the browser has it).
    using Opened = std::function<void(engine::Status opened)>;
    /// Opens an address outside the game: a failed start is returned at once; otherwise `opened`
    /// runs once it is known whether the browser took the address.
    using Opener = std::function<engine::Status(const std::string& url, Opened opened)>;

    /// Window for a run in a window; Offscreen for a screenshot run.
    static Mode modeFor(const RunnerOptions& options);
    /// The address without its scheme, cut to at most maxChars characters (ending in "...").
    static std::string shortenAddress(const std::string& url, std::size_t maxChars = 44);

    /// A backend that opens nothing unless the mode is Window; texts in the font (search paths).
    explicit DesktopWebView(Mode mode = Mode::Offscreen, std::string fontFile = "AgencyFB-Bold.ttf",
                            Opener opener = nullptr);

    void loadURL(engine::WebView& view, const std::string& url) override;
    /// The panel is the view's child and goes with it; nothing is kept here.
    void closed(engine::WebView& view) override;

    Mode mode() const { return mode_; }
    /// The panel a view shows (null before it loaded an address).
    static WebViewPanel* panelOf(const engine::WebView& view);

private:
    /// Sends the panel's address to the browser when the mode allows it, and says so on the panel.
    static void openPanel(Mode mode, const Opener& opener, WebViewPanel& panel);

    Mode mode_;
    std::string fontFile_;
    Opener opener_;
};
