/*
 * Shows the pay table as a full-size layer over another screen, split into pages. All rows are
 * laid out once, each page under its own node, and turning a page only switches which node is
 * visible. The buttons share one handler that picks the action by tag, and the back key closes the
 * screen as the close button does.
 */
#include "PayTable/PayTableUI.h"

#include "GameUtils.h"
#include "SlotsDataManager.h"
#include "UI/SlotItem.h"
#include "engine/base/Log.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Sprite.h"

using namespace engine;

namespace {

constexpr char kFont[] = "AgencyFB-Bold.ttf";
constexpr float kWidth = 480.0f;
constexpr float kHeight = 854.0f;
constexpr float kTopRowY = 720.0f;
constexpr float kPictureScale = 0.3f;
constexpr float kPictureStep = 38.0f;
const Color3B kGold(255, 214, 80);
const Color3B kCream(255, 240, 190);

// Returns null when the label cannot be made, so callers test it. A width above 0 wraps the text,
// which the layout uses to measure how tall a row becomes.
Label* text(const std::string& string, float size, const Color3B& color, TextHAlignment align,
            float width = 0) {
    Label* label = Label::createWithTTF(string, kFont, size, Size(width, 0), align, TextVAlignment::CENTER);
    if (label) label->setColor(color);
    return label;
}

// If either caption fails, a plain item takes its place, so the layout still has something to
// position.
MenuItem* textButton(const std::string& caption, int tag, MenuCallback callback) {
    Label* normal = text(caption, 26, kGold, TextHAlignment::CENTER);
    Label* pressed = text(caption, 26, Color3B(150, 150, 150), TextHAlignment::CENTER);
    if (!normal || !pressed) return MenuItem::create(std::move(callback));
    MenuItemSprite* item = MenuItemSprite::create(normal, pressed, std::move(callback));
    item->setTag(tag);
    return item;
}

}  // namespace

// The bet is not known to init, so the content is built in a second step once creation has
// succeeded. Pays are formatted there for this one bet.
PayTableUI* PayTableUI::createForBet(int bet) {
    PayTableUI* screen = create();
    if (screen) screen->build(bet);
    return screen;
}

bool PayTableUI::init() {
    if (!Layer::init()) return false;
    setContentSize(Size(kWidth, kHeight));
    return true;
}

void PayTableUI::onEnter() {
    Layer::onEnter();
    GameUtils::swallowTouchesBeneath(this, m_touchListener);
    setKeyboardEnabled(true);
}

void PayTableUI::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {
    if (keyCode != EventKeyboard::KeyCode::KEY_BACK) return;
    // The screen beneath must not leave on the same key.
    if (event) event->stopPropagation();
    close();
}

// Removal from the parent may release the last reference, so keep holds the object until this
// method returns. Nothing may touch a member after that; onKeyReleased and buttonSelector both end
// after the call.
void PayTableUI::close() {
    RefPtr<PayTableUI> keep(this);
    setKeyboardEnabled(false);
    removeFromParentAndCleanup(true);
}

void PayTableUI::build(int bet) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rows_ = payTableRows(*rules, bet);
    addChild(LayerColor::create(Color4B(10, 0, 16, 248), kWidth, kHeight), 0);

    if (Label* title = text("PAY TABLE", 34, kGold, TextHAlignment::CENTER)) {
        title->setPosition(kWidth / 2, 800);
        addChild(title, 1);
    }
    if (Label* bets =
            text(GameUtils::getStdStringWithFormat("Pays at your bet of %s",
                                                   GameUtils::getFormattedStringFromNumber(bet).c_str()),
                 20, kCream, TextHAlignment::CENTER)) {
        bets->setPosition(kWidth / 2, 765);
        addChild(bets, 1);
    }

    // Both lists run parallel to rows_, so one index serves all three. Symbol rows keep a null pay
    // label.
    payLabels_.assign(rows_.size(), nullptr);
    rowPage_.assign(rows_.size(), 0);
    float y = kTopRowY;
    Node* page = nullptr;
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        const PayTableRow& row = rows_[n];
        const bool line = row.kind == PayTableRow::Kind::Line;
        Label* words = line ? text(row.text, 22, kCream, TextHAlignment::LEFT)
                            : text(row.text, 19, kCream, TextHAlignment::LEFT, 300);
        // Line rows are 40 high. Other rows follow their wrapped text plus 14, but at least 48:
        // text 60 high gives 74, text 30 high gives 48.
        const float height =
            line ? 40.0f : std::max(48.0f, (words ? words->getContentSize().height : 0) + 14);
        // Starts a page for the first row, and whenever the row's bottom edge would fall below the
        // limit. The test runs once per row, so even a very tall row is placed on the new page.
        if (!page || y - height < kLowestRowY) {
            page = Node::create();
            addChild(page, 1);
            pages_.emplace_back(page);
            y = kTopRowY;
        }
        rowPage_[n] = static_cast<int>(pages_.size()) - 1;
        const float centre = y - height / 2;
        float x = 40.0f;
        for (int id : row.pictures) {
            if (Sprite* picture = Sprite::createWithSpriteFrameName(SlotItem::normalFrameName(id))) {
                picture->setScale(kPictureScale);
                picture->setPosition(x, centre);
                page->addChild(picture);
            }
            // Advances even when a picture is missing, so the others keep their places at 40, 78
            // and 116.
            x += kPictureStep;
        }
        if (words) {
            // Text starts right of the pictures: at 80 after one, at 154 after three (40 + 3 *
            // 38). Line rows use a fixed 160 so their names align.
            const float left =
                line ? 160.0f
                     : (row.pictures.size() > 1 ? 40.0f + kPictureStep * row.pictures.size() : 80.0f);
            // Wraps again at the width really left: 380 beside one picture, 306 beside three.
            if (!line) words->setDimensions(kWidth - 20 - left, 0);
            words->setAnchorPoint(Vec2(0, 0.5f));
            words->setPosition(left, centre);
            page->addChild(words);
        }
        if (line) {
            if (Label* pay = text(row.pay, 24, kGold, TextHAlignment::RIGHT)) {
                // Anchoring at the right edge lines the pays up in a column ending at 450,
                // whatever their length.
                pay->setAnchorPoint(Vec2(1, 0.5f));
                pay->setPosition(kWidth - 30, centre);
                page->addChild(pay);
                payLabels_[n] = pay;
            }
        }
        y -= height;
    }

    MenuCallback pressed = menuCallback(this, &PayTableUI::buttonSelector);
    previous_ = textButton("< PREVIOUS", kTagPrevious, pressed);
    next_ = textButton("NEXT >", kTagNext, pressed);
    MenuItem* closeButton = textButton("CLOSE", kTagClose, pressed);
    previous_->setPosition(80, 110);
    next_->setPosition(kWidth - 80, 110);
    closeButton->setPosition(kWidth / 2, 110);
    Menu* menu = Menu::createWithArray({previous_.get(), next_.get(), closeButton});
    menu->setPosition(Vec2::ZERO);
    addChild(menu, 2);
    pageLabel_ = text("", 18, kCream, TextHAlignment::CENTER);
    if (pageLabel_) {
        pageLabel_->setPosition(kWidth / 2, 160);
        addChild(pageLabel_.get(), 1);
    }
    // Must come last, since it uses the pages, both arrows and the page label created above. Until
    // then every page is visible.
    showPage(0);
}

// Clamps the request, so callers may pass one page too few or too many: with three pages, -1 shows
// the first and 3 the last. Without pages it returns early, as there is no last page to clamp to.
void PayTableUI::showPage(int page) {
    if (pages_.empty()) return;
    page_ = std::max(0, std::min(page, getPageCount() - 1));
    for (int n = 0; n < getPageCount(); ++n) pages_[n]->setVisible(n == page_);
    previous_->setVisible(page_ > 0);
    next_->setVisible(page_ + 1 < getPageCount());
    if (pageLabel_)
        pageLabel_->setString(GameUtils::getStdStringWithFormat("PAGE %d OF %d", page_ + 1, getPageCount()));
}

// Null for a row out of range, for a symbol row, and for a line whose label could not be made.
Label* PayTableUI::getPayLabel(std::size_t row) const {
    return row < payLabels_.size() ? payLabels_[row] : nullptr;
}

// Pages count from 0; -1 means there is no such row.
int PayTableUI::pageOfRow(std::size_t row) const {
    return row < rowPage_.size() ? rowPage_[row] : -1;
}

// Senders that are not nodes, and unknown tags, are ignored. Page numbers need no check here
// because showPage clamps them.
void PayTableUI::buttonSelector(Ref* sender) {
    auto* button = dynamic_cast<Node*>(sender);
    if (!button) return;
    switch (button->getTag()) {
        case kTagClose:
            close();
            break;
        case kTagPrevious:
            showPage(page_ - 1);
            break;
        case kTagNext:
            showPage(page_ + 1);
            break;
        default:
            break;
    }
}
