#pragma once

#include <memory>
#include <string>

#include "engine/scene/Node.h"

namespace engine {

class ScopedServices;
class WebView;

/// What shows a web view's page: a panel in the desktop game, a recorder in tests.
class WebViewBackend {
public:
    virtual ~WebViewBackend() = default;
    /// The view asks for an address.
    virtual void loadURL(WebView& view, const std::string& url) = 0;
    /// The view left the running scene or died; forget it.
    virtual void closed(WebView& view) = 0;
};

/// A node that shows a web page over its content rectangle.
class WebView : public Node {
public:
    /// A new, auto-released web view (anchor at its centre).
    static WebView* create();
    ~WebView() override;
    bool init() override;
    const char* kindName() const override { return "WebView"; }

    /// Opens an address through the backend.
    void loadURL(const std::string& url);
    /// The last address asked for.
    const std::string& getURL() const { return url_; }
    /// Whether the page is scaled to fit the view.
    void setScalesPageToFit(bool fit) { scalesPageToFit_ = fit; }
    bool getScalesPageToFit() const { return scalesPageToFit_; }

    void onExit() override;
    /// Draws a blank panel where the page is.
    void draw(const DrawContext& context) override;

    /// The backend of every web view: the installed services' (null: addresses go nowhere).
    static WebViewBackend* getBackend();

private:
    friend class ScopedServices;
    /// Installs the backend of every web view; returns the previous one.
    static std::shared_ptr<WebViewBackend> exchangeInstalled(std::shared_ptr<WebViewBackend> backend);
    static std::shared_ptr<WebViewBackend> installed();

    std::string url_;
    bool scalesPageToFit_ = false;
};

}  // namespace engine
