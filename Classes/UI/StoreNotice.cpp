/*
 * Tells the player when the settings store is not durable and holds the screen until that is
 * confirmed. pendingText turns the store's health into a message, or into an empty string when
 * there is nothing to say or the same message was already confirmed. showPending builds the modal
 * panel from a non-empty message, and OK or Back records the text as confirmed before removing it.
 * An empty text is thus the signal for "show nothing" throughout.
 */
#include "UI/StoreNotice.h"

#include "GameUtils.h"
#include "UserData.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Menu.h"

using namespace engine;

namespace {

constexpr char kFont[] = "AgencyFB-Bold.ttf";
constexpr float kPanelWidth = 420.0f;
constexpr float kPanelHeight = 330.0f;
constexpr float kButtonWidth = 150.0f;
constexpr float kButtonHeight = 54.0f;

// The text last confirmed; a store reopened in another state asks again.
std::string& confirmedText() {
    // Held in memory for the life of the process, so a confirmation is not carried over to the
    // next start.
    static std::string text;
    return text;
}

// Builds a fresh face for each call, because the button needs two separate nodes for its normal
// and pressed looks.
LayerColor* buttonFace(const Color4B& color) {
    LayerColor* face = LayerColor::create(color, kButtonWidth, kButtonHeight);
    if (Label* label = Label::createWithTTF("OK", kFont, 30.0f, Size(kButtonWidth, kButtonHeight),
                                            TextHAlignment::CENTER, TextVAlignment::CENTER)) {
        label->setTextColor(Color4B(40, 20, 0, 255));
        label->setAnchorPoint(Vec2::ZERO);
        face->addChild(label);
    }
    return face;
}

}  // namespace

// Depends on its arguments alone, so the wording of each state can be had without touching the
// store or the player.
std::string StoreNotice::textFor(const SettingsStore::Health& health, double balance, int level) {
    using State = SettingsStore::Health::State;
    switch (health.state) {
        case State::Durable:
            return {};
        case State::InMemory:
            return "Your saved game could not be opened: " + health.reason + ". Progress will not be saved.";
        case State::Recovered:
            // With nothing recovered, a balance and level would describe the new game and not the
            // damaged save, so they are left out.
            if (health.recovered == 0)
                return "Nothing could be read from the damaged save, so a new game was started; it is kept "
                       "as " +
                       health.keptAs;
            return GameUtils::getStdStringWithFormat(
                "Recovered %d settings (balance %s, level %d) from the "
                "damaged save; it is kept as %s",
                health.recovered, GameUtils::getFormattedStringFromNumber(balance).c_str(), level,
                health.keptAs.c_str());
    }
    return {};
}

std::string StoreNotice::pendingText() {
    const SettingsStore::Health health = SettingsStore::sharedHealth();
    // A durable store is the ordinary case and returns before any player data is read.
    if (health.state == SettingsStore::Health::State::Durable) return {};
    UserData* player = UserData::getInstance();
    std::string text = textFor(health, player->getMyCredit(), player->getCurrentLevel());
    return text == confirmedText() ? std::string() : text;
}

StoreNotice* StoreNotice::showPending(Node* parent) {
    // The tag lets one notice stand on a parent at a time, so this may be called repeatedly. Null
    // covers three cases without telling them apart: no parent, a notice already up, or nothing to
    // say.
    if (!parent || parent->getChildByTag(kTag)) return nullptr;
    const std::string text = pendingText();
    if (text.empty()) return nullptr;
    StoreNotice* notice = create(text);
    if (notice) parent->addChild(notice, kPopupZOrder, kTag);
    return notice;
}

StoreNotice* StoreNotice::create(const std::string& text) {
    StoreNotice* notice = new StoreNotice();
    if (!notice->initWithText(text)) {
        // initWithText failed before autorelease, so nothing else will free the object.
        delete notice;
        return nullptr;
    }
    notice->autorelease();
    return notice;
}

bool StoreNotice::initWithText(const std::string& text) {
    if (!initWithColor(Color4B(0, 0, 0, 190))) return false;
    text_ = text;
    const Size visible = Director::getInstance().getVisibleSize();
    const Vec2 origin = Director::getInstance().getVisibleOrigin();

    // The frame is 8 larger than the panel in both directions, and the panel sits at (4, 4) in it,
    // which leaves a border of 4 all round. In a visible width of 480 the frame starts at 26 and
    // the panel at 30.
    LayerColor* frame = LayerColor::create(Color4B(235, 180, 60, 255), kPanelWidth + 8, kPanelHeight + 8);
    frame->setPosition(origin.x + (visible.width - kPanelWidth) / 2 - 4,
                       origin.y + (visible.height - kPanelHeight) / 2 - 4);
    addChild(frame);
    LayerColor* panel = LayerColor::create(Color4B(50, 16, 60, 255), kPanelWidth, kPanelHeight);
    panel->setPosition(4, 4);
    frame->addChild(panel);

    const float margin = 24.0f;
    // The height leaves room for the button and three margins: 330 - 54 - 72 = 204. Starting at y
    // 102, the text ends at 306, one margin below the panel's top.
    if (Label* label = Label::createWithTTF(
            text, kFont, 24.0f, Size(kPanelWidth - 2 * margin, kPanelHeight - kButtonHeight - 3 * margin),
            TextHAlignment::CENTER, TextVAlignment::CENTER)) {
        label->setTextColor(Color4B(255, 244, 220, 255));
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(margin, kButtonHeight + 2 * margin);
        panel->addChild(label);
    }
    MenuItemSprite* ok =
        MenuItemSprite::create(buttonFace(Color4B(250, 205, 70, 255)), buttonFace(Color4B(200, 150, 40, 255)),
                               menuCallback(this, &StoreNotice::okSelector));
    // A notice without its button fails as a whole, so a panel lacking OK is never put over the
    // screen.
    if (!ok) return false;
    ok->setAnchorPoint(Vec2(0.5f, 0.0f));
    ok->setPosition(kPanelWidth / 2, margin);
    okButton_ = ok;
    Menu* menu = Menu::createWithItem(ok);
    menu->setPosition(Vec2::ZERO);
    panel->addChild(menu);
    return true;
}

void StoreNotice::onEnter() {
    LayerColor::onEnter();
    // Modal: nothing under it takes a touch while it is shown.
    touchListener_ = EventListenerTouchOneByOne::create();
    touchListener_->setSwallowTouches(true);
    // Returning true claims the touch, which swallowing then withholds from listeners behind the
    // notice.
    touchListener_->onTouchBegan = [](Touch*, Event*) { return true; };
    EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(touchListener_.get(), this);
    setKeyboardEnabled(true);
}

void StoreNotice::onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event) {
    if (keyCode != EventKeyboard::KeyCode::KEY_BACK) return;
    // Keeps the same press from also reaching the screen beneath.
    if (event) event->stopPropagation();
    // Back counts as confirmation just like OK, so the same text is not shown again afterwards.
    okSelector(nullptr);
}

void StoreNotice::okSelector(Ref* /*sender*/) {
    // Records the exact text that was shown, since pendingText compares whole messages.
    confirmedText() = text_;
    // Removal may release the parent's reference, so this one keeps the notice alive until the
    // handler returns.
    RefPtr<StoreNotice> keep(this);
    removeFromParentAndCleanup(true);
}
