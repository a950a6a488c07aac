/*
 * Puts a strip with one pulsing line of text over a game node and builds the wording for credit
 * and free-spin prizes. No state is kept here: the strip is found again by its name among the
 * game's children, which is also how show replaces an earlier one.
 */
#include "UI/PrizeBanner.h"

#include "GameUtils.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"

using namespace engine;

namespace {

constexpr float kWidth = 480.0f;
constexpr float kHeight = 86.0f;
// Low on the screen: the games' own pictures sit in the middle.
constexpr float kBottom = 150.0f;
constexpr int kBannerZOrder = 1000;

}  // namespace

Label* PrizeBanner::show(Node* game, const std::string& text) {
    if (!game) return nullptr;
    // Removed first, so that find cannot come upon an old strip with the previous prize.
    game->removeChildByName(kName);
    LayerColor* strip = LayerColor::create(Color4B(30, 8, 40, 235), kWidth, kHeight);
    strip->setName(kName);
    strip->setPosition(0, kBottom);
    game->addChild(strip, kBannerZOrder);
    Label* label = Label::createWithTTF(text, "AgencyFB-Bold.ttf", 42, Size::ZERO, TextHAlignment::CENTER,
                                        TextVAlignment::CENTER);
    if (!label) return nullptr;
    label->setColor(Color3B(255, 214, 80));
    label->setPosition(kWidth / 2, kHeight / 2);
    strip->addChild(label);
    // One pulse takes 0.7 seconds, and it repeats for as long as the label lives.
    label->runAction(
        RepeatForever::create(Sequence::create(ScaleTo::create(0.35f, 1.12f), ScaleTo::create(0.35f, 1.0f))));
    return label;
}

Label* PrizeBanner::find(const Node* game) {
    Node* strip = game ? game->getChildByName(kName) : nullptr;
    if (!strip) return nullptr;
    for (const RefPtr<Node>& child : strip->getChildren()) {
        if (auto* label = dynamic_cast<Label*>(child.get())) return label;
    }
    return nullptr;
}

std::string PrizeBanner::creditsText(int multiplier, int bet) {
    // A bet of 0 or less means the amount is unknown, so the multiplier is shown instead. The
    // product is formed as a double: 1,000,000 times 5,000 would overflow an int.
    if (bet > 0)
        return "YOU WIN " + GameUtils::getFormattedStringFromNumber(static_cast<double>(multiplier) * bet);
    return GameUtils::getStdStringWithFormat("YOU WIN %d x BET", multiplier);
}

std::string PrizeBanner::freeSpinsText(int count) {
    // Only exactly 1 drops the S; 0 reads "0 FREE SPINS".
    return GameUtils::getStdStringWithFormat("%d FREE SPIN%s", count, count == 1 ? "" : "S");
}
