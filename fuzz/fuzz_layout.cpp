// Layout files through LayoutReader, on the headless recording backend. The harness offers a small
// sheet ("FuzzSheet.plist": "a.png", "b.png"), a font ("Fonts/Fuzz.ttf") and a loader for the class
// "FuzzScreen" and for every class the shipped layouts name; with VANTORELLE_FUZZ_RESOURCES set, the
// built sheets and fonts are found as in the game.

#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/base/PropertyList.h"
#include "engine/base/Ref.h"
#include "engine/scene/Layer.h"
#include "engine/scene/LayoutReader.h"
#include "engine/scene/NodeLoaderLibrary.h"
#include "engine/testing/TestDriver.h"

namespace {

// A colour layer passes for every root kind a layout may give.
class FuzzScreenLoader : public engine::NodeLoader {
public:
    engine::Node* createNode() override { return engine::LayerColor::create(); }
};

engine::VariantMap frame(int x, int y, int w, int h) {
    return engine::VariantMap{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::quietLog();
    static engine::testing::TestDriver* driver = new engine::testing::TestDriver();
    (void)driver;
    fuzzsupport::writeFile("FuzzSheet.png", fuzzsupport::pngHeader(256, 128));
    const engine::VariantMap index{
        {"texture", "FuzzSheet.png"},
        {"frames", engine::VariantMap{{"a.png", frame(0, 0, 200, 60)}, {"b.png", frame(0, 64, 100, 40)}}}};
    fuzzsupport::writeFile("FuzzSheet.plist", engine::writeXmlPropertyList(engine::Variant(index)));
    fuzzsupport::writeFile("Fonts/Fuzz.ttf", "the recording renderer only needs the file");
    fuzzsupport::addGameResources();
    engine::NodeLoaderLibrary& library = engine::NodeLoaderLibrary::getInstance();
    for (const char* name :
         {"FuzzScreen", "CustomSlotsUI", "DoubleEarningUI", "GiftBoxUI", "LevelUnlockPopupUI", "MainLobbyUI",
          "Match3UI", "PopupUI", "RandomBoxUI", "WheelMiniGameUI"}) {
        library.registerNodeLoader(name, engine::createAutoreleased<FuzzScreenLoader>());
    }
    engine::AutoreleasePool::current().drain();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::LayoutReader reader;
    engine::Result<engine::Node*> read = reader.readNodeFromString(text, "Fuzz.json");
    if (!read) {
        if (read.error().rfind("Fuzz.json: ", 0) != 0)
            fuzzsupport::fault("a refusal that names no file", size);
    } else if (!read.value()) {
        fuzzsupport::fault("a success without a root", size);
    }
    engine::AutoreleasePool::current().drain();
    return 0;
}
