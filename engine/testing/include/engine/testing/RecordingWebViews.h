#pragma once

#include <string>
#include <vector>

#include "engine/scene/WebView.h"

namespace engine::testing {

/// A web-view backend that records the addresses asked for and which views are open.
class RecordingWebViews : public WebViewBackend {
public:
    struct Load {
        const WebView* view = nullptr;
        std::string url;
    };

    void loadURL(WebView& view, const std::string& url) override;
    void closed(WebView& view) override;

    /// Every address asked for, in order.
    const std::vector<Load>& loads() const { return loads_; }
    /// The addresses only.
    std::vector<std::string> urls() const;
    /// Views that loaded an address and have not closed.
    const std::vector<const WebView*>& openViews() const { return open_; }

private:
    std::vector<Load> loads_;
    std::vector<const WebView*> open_;
};

}  // namespace engine::testing
