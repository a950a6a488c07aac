// Broken popup layouts: a file the reader refuses gives no popup and one line naming it; members of
// the wrong kind are logged and left out, and the popup still opens, works and closes.

#include "DoubleEarning/DoubleEarningUI.h"
#include "PopupsFixture.h"
#include "UI/PopupUI.h"
#include "engine/base/Log.h"

namespace popupstest {
namespace {

// Writes broken layouts into a temporary folder that is put on the search path and then builds the
// popups from them as usual. Two degrees of damage are told apart. A layout that can't be read or
// names the wrong class gives a null popup, while a member of the wrong kind is logged and stays
// unset in a popup that still opens. The log capture has to exist before the popup is created,
// because the messages come while it is being built.
class PopupLayoutFaultsTest : public PopupsTest {
protected:
    PopupLayoutFaultsTest() : layouts_(folder_.path()) {}

    void writeLayout(const std::string& name, const std::string& json) {
        // The path below the folder is the one the popups load their layouts from, so the file
        // written here is the one that gets read.
        folder_.write("Graphics/data/layouts/" + name + ".json", json);
    }

    // Declared before layouts_, which is built from its path; members are created in this order
    // and destroyed in reverse, so the folder outlasts the search path entry.
    testsupport::TempDir folder_;
    testsupport::SearchPathGuard layouts_;
};

TEST_F(PopupLayoutFaultsTest, RefusedLayoutGivesNoPopupAndNamesTheFile) {
    struct Case {
        const char* layout;
        std::string json;
    };
    // In the first case a child's kind is a number where a name belongs; the third is valid JSON
    // but has no root.
    const Case cases[] = {
        {"PopupUI",
         "{\"class\": \"PopupUI\", \"root\": {\"kind\": \"layer\", \"children\": [{\"kind\": 5}]}}"},
        {"PopupUI", "{ not json"},
        {"DoubleEarningPopupUI", "{\"class\": \"DoubleEarningUI\"}"},
        // The layout names another class than the popup's.
        {"DoubleEarningPopupUI", "{\"class\": \"PopupUI\", \"root\": {\"kind\": \"layer\"}}"},
    };
    for (const Case& c : cases) {
        // Cases with the same layout name overwrite each other's file, so each pass reads just its
        // own text.
        writeLayout(c.layout, c.json);
        // A new capture in each pass, so a line logged for an earlier case can't satisfy this one.
        engine::LogCapture log;
        // The layout's name decides which popup is built, since each class loads its own file.
        const bool built = std::string(c.layout) == "PopupUI"
                               ? PopupUI::createPopupUI() != nullptr
                               : DoubleEarningUI::createDoubleEarningUI() != nullptr;
        EXPECT_FALSE(built) << c.json;
        EXPECT_TRUE(log.contains(std::string(c.layout) + ".json")) << c.json;
    }
}

TEST_F(PopupLayoutFaultsTest, OptionsMemberOfTheWrongKindIsLoggedAndLeftOut) {
    // m_soundSprite is a label and m_LobbyButton a plain sprite here; the close button, tag 2, is
    // the one working control.
    writeLayout("PopupUI", R"({"class": "PopupUI", "spriteSheets": ["Popup.plist"], "root": {"kind": "layer",
      "children": [
        {"kind": "label", "member": "m_soundSprite", "font": "AgencyFB-Bold.ttf", "fontSize": 20, "text": "x"},
        {"kind": "sprite", "member": "m_LobbyButton", "frame": "Popup_lobby.png"},
        {"kind": "menu", "children": [
          {"kind": "menuItemImage", "tag": 2, "selector": "popupSelector", "normal": {"frame": "Popup_close.png"},
           "position": [240, 427]}]}]}})");
    engine::Layer* screen = showPlainScreen();
    engine::LogCapture log;
    engine::RefPtr<PopupUI> popup(PopupUI::createPopupUI());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(log.contains("PopupUI.cpp function:onAssignMember line:"));
    screen->addChild(popup.get(), kPopupZOrder);
    // Normally hides the Lobby button and moves the sound panel; with both left out it has to cope
    // with neither being there.
    popup->updatePopupUI();
    driver_.step();
    EXPECT_EQ(popup->getSoundToggle(), nullptr) << "no panel to hold the switch";
    ASSERT_TRUE(driver_.tapNode(driver_.findByTag(PopupUI::kTagClose, popup.get())));
    EXPECT_EQ(popup->getParent(), nullptr);
}

TEST_F(PopupLayoutFaultsTest, DoubleEarningWithMissingAndWrongMembersStillConfirmsAndCloses) {
    // m_popup is absent, m_New10Minutes is a label and m_TotalMinutesLabel a sprite. That leaves
    // m_10MinAdded, m_PreviousMinutesLabel and the button with tag 33 as the usable pieces.
    writeLayout("DoubleEarningPopupUI",
                R"({"class": "DoubleEarningUI", "spriteSheets": ["DoubleEarning.plist"],
      "root": {"kind": "layer", "children": [
        {"kind": "sprite", "member": "m_10MinAdded", "frame": "DoubleEarning_added.png", "position": [240, 427],
         "children": [
           {"kind": "label", "member": "m_PreviousMinutesLabel", "font": "AgencyFB-Bold.ttf", "fontSize": 20},
           {"kind": "sprite", "member": "m_TotalMinutesLabel", "frame": "DoubleEarning_ok.png"},
           {"kind": "menu", "children": [
             {"kind": "menuItemImage", "tag": 33, "selector": "popupSelector",
              "normal": {"frame": "DoubleEarning_ok.png"}, "position": [190, 54]}]}]},
        {"kind": "label", "member": "m_New10Minutes", "font": "AgencyFB-Bold.ttf", "fontSize": 20}]}})");
    engine::Layer* screen = showPlainScreen();
    engine::LogCapture log;
    engine::RefPtr<DoubleEarningUI> popup(DoubleEarningUI::createDoubleEarningUI());
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(log.contains("DoubleEarningUI.cpp function:onAssignMember line:"));
    screen->addChild(popup.get(), kPopupZOrder);
    driver_.step();
    // 1500 s is 25 minutes, so this takes the branch that fills both labels although only the
    // previous one was accepted.
    popup->updateUI(1500);
    driver_.step();
    auto* added = driver_.findByMember("m_10MinAdded", popup.get());
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(added->isVisible());
    // 25 minutes in total less the 10 added gives 15.
    EXPECT_EQ(driver_.findMember<engine::Label>("m_PreviousMinutesLabel", popup.get())->getString(), "15");
    ASSERT_TRUE(driver_.tapNode(driver_.findByTag(DoubleEarningUI::kTagNoThanks, popup.get())));
    EXPECT_EQ(popup->getParent(), nullptr);
}

}  // namespace
}  // namespace popupstest
