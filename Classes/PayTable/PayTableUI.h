#pragma once

#include <vector>

#include "PayTable/PayTableInfo.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MenuItem.h"

/// The information screen over a slot screen: every paying line of the machine with its pay at
/// the bet, then what its wilds, bars and free-spin symbols do, in pages. It takes every touch;
/// Back or CLOSE closes it.
class PayTableUI : public engine::Layer {
public:
    static constexpr int kTagClose = 1;
    static constexpr int kTagPrevious = 2;
    static constexpr int kTagNext = 3;
    /// Rows below this height start a new page.
    static constexpr float kLowestRowY = 190.0f;

    /// The screen of the current machine at the bet, unattached.
    static PayTableUI* createForBet(int bet);
    static PayTableUI* create() { return engine::createAutoreleased<PayTableUI>(); }

    bool init() override;
    void onEnter() override;
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;

    void showPage(int page);
    int getPage() const { return page_; }
    int getPageCount() const { return static_cast<int>(pages_.size()); }
    /// The rows the screen shows, over all pages.
    const std::vector<PayTableRow>& getRows() const { return rows_; }
    /// The pay label of a line row on its page (null for symbol rows and before the row is built).
    engine::Label* getPayLabel(std::size_t row) const;
    /// The page a row is on.
    int pageOfRow(std::size_t row) const;
    void close();

private:
    void build(int bet);
    void buttonSelector(engine::Ref* sender);

    std::vector<PayTableRow> rows_;
    /// One node a page, holding its rows.
    std::vector<engine::RefPtr<engine::Node>> pages_;
    std::vector<int> rowPage_;
    std::vector<engine::Label*> payLabels_;
    int page_ = 0;
    engine::RefPtr<engine::Label> pageLabel_;
    engine::RefPtr<engine::MenuItem> previous_;
    engine::RefPtr<engine::MenuItem> next_;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
};
