#pragma once

#include <array>
#include <vector>

#include "Match3Game/Match3UIDelegate.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/Sprite.h"

/// The match-three card flip: twenty face-down tiles; each tap turns one over to a picture drawn at
/// that moment, and the first picture face up on exactly three tiles wins its multiplier. Should
/// quick taps carry every picture past three without a check seeing exactly three, the last
/// turn-over awards the lowest picture face up three or more times, so a game always ends. The
/// multiplier is reported 3.0 s after the win, once, and the screen removes itself.
///
/// Opening it over a screen:
///     Match3UI* game = Match3UI::createMatch3UI();   // null when the layout cannot be read
///     game->setDelegate(this);                       // told giveMatch3Reward(multiplier)
///     addChild(game, kPopupZOrder);
class Match3UI : public engine::Layer, public engine::MemberAssigner, public engine::SelectorResolver {
public:
    static constexpr int kTileCount = 20;
    static constexpr int kTypeCount = 6;
    /// Turned-up tiles of one type that win.
    static constexpr int kMatchCount = 3;
    /// Seconds from the win to the report and the close.
    static constexpr float kCloseDelay = 3.0f;
    /// Value of m_tileTypes for a face-down tile.
    static constexpr int kFaceDown = -1;

    static Match3UI* create() { return engine::createAutoreleased<Match3UI>(); }
    /// Builds a new, unattached game from the layout "Match3UI"; null when it cannot be read.
    static Match3UI* createMatch3UI();

    /// The screen told of the prize (not owned); null tells nobody.
    void setDelegate(Match3UIDelegate* delegate) { m_delegate = delegate; }
    /// The bet the prize is multiplied by, for the banner that announces it (0: unknown).
    void setPrizeBet(int bet) { m_prizeBet = bet; }
    Match3UIDelegate* getDelegate() const { return m_delegate; }

    bool init() override;
    void onEnter() override;
    void onExit() override;
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;
    bool onAssignMember(engine::Ref* target, const char* name, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* name) override;

    /// The turn-over animation of one tile (0.2 s), ending with a check for a winner.
    void flipSprite(engine::Sprite* sprite);
    /// Looks for a winning type; runs at the end of every turn-over.
    void checkForReward();
    /// Takes the multiplier of a type (1–6) and plays the win sound.
    void giveReward(int type);
    /// Reports the multiplier won and removes the screen.
    void removeUI(float elapsed);

    // --- state, for tests and tools ------------------------------------------------------------
    engine::Sprite* getTile(int index) const;
    engine::Sprite* getBoard() const { return m_bgSprite.get(); }
    /// Type 1–6 of a face-up tile, kFaceDown for a face-down one.
    int getTileType(int index) const;
    /// Tiles turned up with a type (1–6), in turning order.
    const std::vector<engine::RefPtr<engine::Sprite>>& getTilesOfType(int type) const;
    bool isGameOver() const { return m_isGameOver; }
    /// The type that won, 0 before a win.
    int getWinningType() const { return winningType_; }
    /// The multiplier won (0 before a win).
    int getReward() const { return m_reward; }
    /// Multiplier of a type (1–6); 0 for other numbers.
    int getRewardForType(int type) const;

private:
    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void turnTile(int index);
    /// The lowest type face up at least three times, once no tile is face down and no turn-over
    /// runs; 0 otherwise.
    int deadEndType() const;
    void declareWinner(int type);

    Match3UIDelegate* m_delegate = nullptr;
    int m_prizeBet = 0;
    std::array<engine::RefPtr<engine::Sprite>, kTileCount> m_tiles;
    std::array<int, kTileCount> m_tileTypes;
    std::array<int, kTypeCount> m_rewards{{2, 4, 5, 7, 10, 15}};
    bool m_isGameOver = false;
    std::array<std::vector<engine::RefPtr<engine::Sprite>>, kTypeCount> m_tilesByType;
    engine::RefPtr<engine::Sprite> m_bgSprite;
    int m_reward = 0;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
    int flipsRunning_ = 0;
    int winningType_ = 0;
};

class Match3UIBuilderLoader : public engine::NodeLoaderFor<Match3UI> {
public:
    static Match3UIBuilderLoader* loader() { return engine::createAutoreleased<Match3UIBuilderLoader>(); }
};
