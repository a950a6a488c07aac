#pragma once

#include <map>
#include <string>

#include "engine/scene/WebView.h"

/// The browser's web views: each view shows a panel of the page over the view's rectangle with the
/// title, the address and a link that opens it in a new tab. The game never loads the page itself.
class WebPageViews : public engine::WebViewBackend {
public:
    ~WebPageViews() override;

    void loadURL(engine::WebView& view, const std::string& url) override;
    void closed(engine::WebView& view) override;

    /// Moves every panel over its view as the view stands now; called after each frame.
    void place();

private:
    std::map<engine::WebView*, int> panels_;
    int nextId_ = 1;
};
