/*
 * Browses the game's art on disk, a grid of pictures at a time. findArt gathers sprite sheets and
 * loose pictures from the first search path, init cuts each group into pages, and showPage builds
 * one page as a subtree that replaces the previous one. Touches and keys registered in onEnter end
 * up in showPage through nextPage and previousPage, so range checks live in that one place. init
 * must fill sheets_ before pages_, because each page refers to its sheet by index.
 */
#include "GalleryScene.h"

#include <dirent.h>

#include <algorithm>
#include <set>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListenerKeyboard.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

using engine::Color4B;

namespace {

using KeyCode = engine::EventKeyboard::KeyCode;

// Three columns of 160 fill a width of 480. Four rows of 172 take 688, so the grid runs from 776
// down to 88, leaving room for the title above and the hint line below.
constexpr float kCellWidth = 160.0f;
constexpr float kCellHeight = 172.0f;
constexpr float kGridTop = 776.0f;
constexpr float kPictureWidth = 140.0f;
constexpr float kPictureHeight = 124.0f;

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened counts as an empty one, which leads to the "No art found"
    // page rather than an error.
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Skips "." and ".." along with hidden files.
        if (name.empty() || name[0] == '.') continue;
        names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives no order of its own. Sorting keeps a page number pointing at the same art from
    // run to run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<GalleryScene::Sheet> GalleryScene::findArt() {
    const engine::FileUtils& files = engine::FileUtils::getInstance();
    std::vector<Sheet> sheets;
    if (files.getSearchPaths().empty()) return sheets;
    std::string folder = files.getSearchPaths().front();
    // A relative search path is taken from the resource root. File names are appended below
    // without a separator, so the path has to end in "/".
    if (folder.front() != '/') folder = files.getResourceRoot() + folder;

    // Pictures are held back until the loop is over, since a sheet read later may still claim one
    // of them as its texture.
    std::set<std::string> sheetTextures;
    std::vector<std::string> pictures;
    for (const std::string& name : filesIn(folder)) {
        if (endsWith(name, ".plist")) {
            engine::Result<engine::VariantMap> index = files.readValueMap(folder + name);
            if (!index) continue;
            const engine::VariantMap& frames = engine::valueForKey(index.value(), "frames").asMap();
            // A sheet without frames is dropped before its texture is noted, so that texture is
            // listed among the loose pictures.
            if (frames.empty()) continue;
            Sheet sheet;
            // Cuts the six characters of ".plist": "coins.plist" becomes "coins".
            sheet.title = name.substr(0, name.size() - 6);
            sheet.indexFile = name;
            for (const auto& [frame, rect] : frames) sheet.names.push_back(frame);
            sheetTextures.insert(engine::valueForKey(index.value(), "texture").asString());
            sheets.push_back(std::move(sheet));
        } else if (endsWith(name, ".png") || endsWith(name, ".jpg") || endsWith(name, ".jpeg")) {
            pictures.push_back(name);
        }
    }
    // indexFile stays empty here, and showPage takes that as the sign to load the names as files
    // instead of frames.
    Sheet loose;
    loose.title = "Pictures";
    for (const std::string& picture : pictures) {
        if (!sheetTextures.count(picture)) loose.names.push_back(picture);
    }
    if (!loose.names.empty()) sheets.push_back(std::move(loose));
    return sheets;
}

GalleryScene* GalleryScene::create(int firstPage) {
    return engine::createAutoreleased<GalleryScene>(firstPage);
}

bool GalleryScene::init(int firstPage) {
    if (!Scene::init()) return false;
    addChild(engine::LayerColor::create(Color4B(18, 20, 28, 255)), -1);
    sheets_ = findArt();
    const int perPage = kColumns * kRows;
    for (std::size_t s = 0; s < sheets_.size(); ++s) {
        const int count = static_cast<int>(sheets_[s].names.size());
        // Rounds up: 25 names at 12 a page give (25 + 11) / 12 = 3 pages, starting at names 0, 12
        // and 24.
        const int pages = (count + perPage - 1) / perPage;
        for (int p = 0; p < pages; ++p)
            pages_.push_back(Page{s, static_cast<std::size_t>(p * perPage), p + 1, pages});
    }
    // Having no art is not a failure: the scene is still created and tells on screen where it
    // looked.
    if (pages_.empty()) {
        const auto& paths = engine::FileUtils::getInstance().getSearchPaths();
        const std::string where = paths.empty() ? "the resources" : paths.front();
        addText(this, "No art found in " + where, 20, 240, 427, 460);
        engine::log("Gallery: no sprite sheets or pictures in %s", where.c_str());
        return true;
    }
    showPage(firstPage);
    return true;
}

void GalleryScene::onEnter() {
    Scene::onEnter();
    auto* touches = engine::EventListenerTouchOneByOne::create();
    // Claims the touch, so that its end comes to the handler below. A touch ending exactly in the
    // middle turns forward.
    touches->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
    touches->onTouchEnded = [this](engine::Touch* touch, engine::Event*) {
        if (touch->getLocation().x >= getContentSize().width / 2) {
            nextPage();
        } else {
            previousPage();
        }
    };
    engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(touches, this);

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](KeyCode key, engine::Event*) {
        switch (key) {
            case KeyCode::KEY_BACK:
                engine::Director::getInstance().end();
                break;
            case KeyCode::KEY_RIGHT_ARROW:
            case KeyCode::KEY_DOWN_ARROW:
            case KeyCode::KEY_SPACE:
            case KeyCode::KEY_ENTER:
                nextPage();
                break;
            case KeyCode::KEY_LEFT_ARROW:
            case KeyCode::KEY_UP_ARROW:
                previousPage();
                break;
            default:
                break;
        }
    };
    engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(keys, this);
}

void GalleryScene::addText(engine::Node* parent, const std::string& text, float size, float x, float y,
                           float widest) {
    // Text wider than the limit is scaled down as a whole: 292 wide with a limit of 146 is drawn
    // at half size. Without a label the rest of the page is still built.
    engine::Label* label = engine::Label::createWithTTF(text, kFont, size);
    if (!label) return;
    label->setPosition(x, y);
    const float width = label->getContentSize().width;
    if (width > widest) label->setScale(widest / width);
    parent->addChild(label);
}

void GalleryScene::showPage(int page) {
    // std::clamp needs a lower bound no greater than the upper one, which an empty gallery would
    // break.
    if (pages_.empty()) return;
    const int index = std::clamp(page, 1, pageCount()) - 1;
    // Turning past either end clamps back to the page already shown and stops here. current_
    // starts at -1, so the first call always builds a page.
    if (index == current_) return;
    current_ = index;
    // Everything drawn for a page hangs under content_, so removing this one node clears it. The
    // pointer is replaced at once and not used after the removal.
    if (content_) content_->removeFromParent();
    content_ = engine::Node::create();
    addChild(content_);

    const Page& shown = pages_[static_cast<std::size_t>(index)];
    const Sheet& sheet = sheets_[shown.sheet];
    const bool fromSheet = !sheet.indexFile.empty();
    // The frames must be in the cache before sprites are made from their names. If loading fails,
    // the cells and names are still drawn.
    if (fromSheet) {
        engine::Status loaded =
            engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet.indexFile);
        if (!loaded) engine::log("Gallery: %s", loaded.error().c_str());
    }
    std::string title = sheet.title;
    if (shown.pagesOfSheet > 1)
        title += "  " + std::to_string(shown.number) + "/" + std::to_string(shown.pagesOfSheet);
    addText(content_, title, 30, 240, 820, 460);
    addText(content_,
            "page " + std::to_string(index + 1) + " of " + std::to_string(pageCount()) +
                "   -   click right or left half to turn, Esc quits",
            14, 240, 20, 460);

    const int perPage = kColumns * kRows;
    for (int slot = 0; slot < perPage; ++slot) {
        const std::size_t at = shown.first + static_cast<std::size_t>(slot);
        // The last page may be partly filled: with 25 names it starts at 24, and slot 1 already
        // ends the loop.
        if (at >= sheet.names.size()) break;
        const std::string& name = sheet.names[at];
        // Slots run left to right, then down: slot 7 is column 1, row 2, so left is 160 and top is
        // 776 - 344 = 432.
        const float left = static_cast<float>(slot % kColumns) * kCellWidth;
        const float top = kGridTop - static_cast<float>(slot / kColumns) * kCellHeight;
        auto* cell = engine::LayerColor::create(Color4B(40, 44, 58, 255), kCellWidth - 8, kCellHeight - 8);
        cell->setPosition(left + 4, top - kCellHeight + 4);
        content_->addChild(cell);

        engine::Sprite* sprite =
            fromSheet ? engine::Sprite::createWithSpriteFrameName(name) : engine::Sprite::create(name);
        if (sprite) {
            const engine::Size size = sprite->getContentSize();
            float scale = 1.0f;
            // Fits the picture into 140 by 124 without distorting it, enlarging at most 1.5 times.
            // A 280 by 124 picture gets 0.5, a 20 by 20 one 1.5. The test avoids dividing by a
            // zero size.
            if (size.width > 0 && size.height > 0)
                scale = std::min({kPictureWidth / size.width, kPictureHeight / size.height, 1.5f});
            sprite->setScale(scale);
            sprite->setPosition(left + kCellWidth / 2, top - 8 - kPictureHeight / 2);
            content_->addChild(sprite);
        }
        addText(content_, name, 14, left + kCellWidth / 2, top - kCellHeight + 22, kCellWidth - 14);
    }
}
