// The "i" button and the information screen it opens.

#include "PayTable/PayTableUI.h"
#include "UI/CustomSlotsUI.h"
#include "engine/base/Log.h"
#include "engine/scene/Menu.h"

using namespace engine;

namespace {

constexpr float kSide = 40.0f;
// Under the options button, clear of the level bar and the pay table.
const Vec2 kInfoButtonPosition(442, 770);

Node* infoFace(const Color3B& letter, uint8_t opacity) {
    LayerColor* face = LayerColor::create(Color4B(40, 20, 60, opacity), kSide, kSide);
    if (Label* i = Label::createWithTTF("i", "AgencyFB-Bold.ttf", 32, Size::ZERO, TextHAlignment::CENTER,
                                        TextVAlignment::CENTER)) {
        i->setColor(letter);
        i->setPosition(kSide / 2, kSide / 2);
        face->addChild(i);
    }
    return face;
}

}  // namespace

void CustomSlotsUI::addInfoButton() {
    if (m_infoButton) return;
    MenuItemSprite* button = MenuItemSprite::create(
        infoFace(Color3B(255, 214, 80), 220), infoFace(Color3B(150, 150, 150), 220),
        infoFace(Color3B(110, 110, 110), 120), menuCallback(this, &CustomSlotsUI::infoSelector));
    button->setName("infoButton");
    button->setPosition(kInfoButtonPosition);
    m_infoButton = button;
    // Beside the screen's other buttons when the layout has a menu, else in a menu of its own.
    auto* menu = m_optionButton ? dynamic_cast<Menu*>(m_optionButton->getParent()) : nullptr;
    if (menu) {
        menu->addChild(button);
    } else {
        Menu* own = Menu::createWithItem(button);
        own->setPosition(Vec2::ZERO);
        addChild(own, 1);
    }
}

void CustomSlotsUI::infoSelector(Ref* /*sender*/) {
    if (isBusy() || hasOverlay()) return;
    PayTableUI* screen = PayTableUI::createForBet(m_currentBet);
    if (!screen) {
        log("CustomSlotsUI: the information screen cannot be built");
        return;
    }
    addChild(screen, kPopupZOrder);
}
