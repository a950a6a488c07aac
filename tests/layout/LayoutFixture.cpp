/*
 * Sets up the files and the loading path that the layout tests share. The constructor fills a
 * temporary folder, already on the search paths, with a sprite sheet and a font file; a test then
 * writes a layout into it and has it built through the global loader library. Errors come back
 * through lastError_, and the destructor takes the shared loader names out of the library again.
 */
#include "LayoutFixture.h"

#include "engine/base/PropertyList.h"
#include "engine/base/Variant.h"
#include "engine/scene/NodeLoaderLibrary.h"

namespace layouttest {
namespace {

using testsupport::pngHeader;

engine::VariantMap frame(int x, int y, int w, int h) {
    return engine::VariantMap{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

}  // namespace

// Several tests depend on details of this text: m_shade is the fourth child and so is reported as
// root.children[3], "Welcome" is replaced to make changed versions, and the menu has no position
// so that it must read as zero.
const char* const LayoutTest::kScreenLayout = R"({
  "class": "TestScreenUI",
  "spriteSheets": ["TestSheet.plist"],
  "root": {
    "kind": "layer",
    "children": [
      {"kind": "sprite", "member": "m_background", "frame": "bg.png", "position": ["50%", "50%"], "z": -5},
      {"kind": "node", "member": "m_panel", "name": "panel", "tag": 12, "contentSize": [200, 100],
       "position": ["50%-100", "100%-150"],
       "children": [
         {"kind": "label", "member": "m_title", "font": "Fonts/TestFont.ttf", "fontSize": 20, "text": "Welcome",
          "position": ["50%", "50%"], "hAlign": "center", "vAlign": "center", "color": [255, 200, 0]},
         {"kind": "label", "member": "m_badge", "font": "Fonts/TestFont.ttf", "fontSize": 10, "text": "wrong kind"}
       ]},
      {"kind": "menu", "name": "menu",
       "children": [
         {"kind": "menuItemImage", "member": "m_playButton", "normal": {"frame": "button.png"},
          "selected": {"frame": "button_p.png"}, "selector": "testScreenSelector", "tag": 7, "position": [240, 200]},
         {"kind": "menuItemImage", "name": "next", "normal": {"frame": "button.png"},
          "selector": "testScreenSelector", "tag": 8, "position": [240, 100]},
         {"kind": "menuItemImage", "name": "dead", "normal": {"frame": "button.png"}, "selector": "noSuchSelector",
          "tag": 9, "position": [240, 400], "enabled": false}
       ]},
      {"kind": "layerColor", "member": "m_shade", "color": [0, 0, 0], "opacity": 128, "visible": false,
       "contentSize": ["100%", "10%"]}
    ]
  }
})";

// The members are built before this body runs, so the folder exists and is searched by now. The
// frames lie apart inside the 256 × 128 picture: bg.png ends at row 60, and the two buttons start
// at row 64, side by side, and end at row 104.
LayoutTest::LayoutTest() {
    folder_.write("TestSheet.png", pngHeader(256, 128));
    engine::VariantMap index{{"texture", "TestSheet.png"},
                             {"frames", engine::VariantMap{{"bg.png", frame(0, 0, 200, 60)},
                                                           {"button.png", frame(0, 64, 100, 40)},
                                                           {"button_p.png", frame(100, 64, 100, 40)}}}};
    folder_.write("TestSheet.plist", engine::writeXmlPropertyList(engine::Variant(index)));
    folder_.write("Fonts/TestFont.ttf", "not really a font; the recording renderer only needs the file");
}

// The library is global and would carry these names into the next test. Both are removed whether
// or not the test registered them; a test that registers another name has to remove it itself.
LayoutTest::~LayoutTest() {
    engine::NodeLoaderLibrary::getInstance().unregisterNodeLoader("TestScreenUI");
    engine::NodeLoaderLibrary::getInstance().unregisterNodeLoader("PlainNode");
}

// The path comes from the same function that createLayoutNode() uses, so writing and reading agree
// on it.
void LayoutTest::writeLayout(const std::string& name, const std::string& json) {
    folder_.write(engine::LayoutReader::layoutPath(name), json);
}

// The loader has to be registered before reading, because the reader looks up the layout's class
// in the library. It stays registered after the return, and a test may call this repeatedly with
// the same name.
engine::Node* LayoutTest::createLayoutNode(const std::string& className, const std::string& layoutName,
                                           engine::NodeLoader* loader) {
    engine::NodeLoaderLibrary::getInstance().registerNodeLoader(className, loader);
    engine::LayoutReader reader(engine::NodeLoaderLibrary::getInstance());
    engine::Result<engine::Node*> root =
        reader.readNodeFromFile(engine::LayoutReader::layoutPath(layoutName));
    // Cleared on success, so a message from an earlier failure does not linger.
    lastError_ = root ? std::string() : root.error();
    return root ? root.value() : nullptr;
}

// Null has two causes: the layout was refused, with the reason in lastError_, or the root is not a
// TestScreenUI, in which case lastError_ is empty.
TestScreenUI* LayoutTest::createTestScreen(const std::string& layoutName) {
    return dynamic_cast<TestScreenUI*>(
        createLayoutNode("TestScreenUI", layoutName, TestScreenUIBuilderLoader::loader()));
}

}  // namespace layouttest
