#pragma once

#include <string>
#include <vector>

#include "engine/scene/Scene.h"

/// The scene the runner opens on until the game's own screens take over: pages through every frame
/// of every sprite sheet (and every loose picture) of the chosen texture bucket, each labelled with
/// its name. Clicking the right half or the right arrow turns to the next page, the left half or
/// the left arrow to the previous one; the Back key ends the game.
class GalleryScene : public engine::Scene {
public:
    /// Frames shown on one page.
    static constexpr int kColumns = 3;
    static constexpr int kRows = 4;
    static constexpr const char* kFont = "AgencyFB-Bold.ttf";

    /// One sheet of art: its index file and frame names, or (index empty) loose picture files.
    struct Sheet {
        std::string title;
        std::string indexFile;
        std::vector<std::string> names;
    };
    /// The sheets and pictures in the first search path's folder (the texture bucket), sorted by name.
    static std::vector<Sheet> findArt();

    /// A gallery opening on a page (from 1; clamped to the pages there are).
    static GalleryScene* create(int firstPage = 1);
    using engine::Scene::init;
    bool init(int firstPage);
    const char* kindName() const override { return "GalleryScene"; }
    void onEnter() override;

    int pageCount() const { return static_cast<int>(pages_.size()); }
    /// The page shown, from 1 (0 when there is no art).
    int currentPage() const { return current_ + 1; }
    void showPage(int page);
    void nextPage() { showPage(currentPage() + 1); }
    void previousPage() { showPage(currentPage() - 1); }

private:
    struct Page {
        std::size_t sheet = 0;
        std::size_t first = 0;
        int number = 0;
        int pagesOfSheet = 0;
    };
    void addText(engine::Node* parent, const std::string& text, float size, float x, float y, float widest);

    std::vector<Sheet> sheets_;
    std::vector<Page> pages_;
    int current_ = -1;
    engine::Node* content_ = nullptr;
};
