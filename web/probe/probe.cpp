// Checks that the browser builds of the libraries link and work together; prints one line.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <plist/plist.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Holds the first failed check's message. Empty means every check so far has passed, and main
// derives both the printed verdict and the exit code from it.
std::string failure;
std::string details;

// Returns ok unchanged, so callers can test it in a condition. Only the first failure is kept, so
// a later knock-on error cannot replace the one that came before it. The message must not be
// empty, or the failure would count as a pass.
bool check(bool ok, const std::string& what)
{
    if (!ok && failure.empty())
        failure = what;
    return ok;
}

// Each entry brings its own leading space, which is why main prints details straight after "OK" or
// "|".
void note(const std::string& text)
{
    details += " " + text;
}

// The probe's PNG is a known pattern: pixel (x, y) is (x * 16, y * 32, 200, 255).
bool checkImage(SDL_Renderer* renderer)
{
    SDL_Surface* loaded = IMG_Load("/probe/probe.png");
    if (!check(loaded != nullptr, std::string("png: ") + IMG_GetError()))
        return false;
    // In this format the bytes lie in memory as red, green, blue, alpha on a little-endian
    // machine, whatever layout the PNG loader chose, so p[0] to p[2] can be compared directly.
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(loaded);
    if (!check(image != nullptr, "png: convert"))
        return false;
    const auto* pixels = static_cast<const Uint8*>(image->pixels);
    // Pixel (5, 3): rows are stepped by pitch, as they may be padded, and pixels by 4 bytes. The
    // pattern gives 80, 96, 200 there.
    const Uint8* p = pixels + 3 * image->pitch + 5 * 4;
    // Worked out while the surface still exists, and reported only after it has been freed. The
    // size is tested first, so p is read only when the pixel lies inside the image.
    bool decoded = image->w == 16 && image->h == 8 && p[0] == 5 * 16 && p[1] == 3 * 32 && p[2] == 200;
    note("png=" + std::to_string(image->w) + "x" + std::to_string(image->h));

    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, image);
    SDL_FreeSurface(image);
    if (!check(decoded, "png: wrong pixels") || !check(texture != nullptr, "png: texture"))
        return false;

    // Draw it through WebGL, then read a pixel back to see the GPU path really drew.
    SDL_SetRenderDrawColor(renderer, 10, 20, 30, 255);
    SDL_RenderClear(renderer);
    // Scaled four times, the image covers 64x32, and source pixel (5, 3) becomes the block from
    // (20, 12) to (23, 15).
    SDL_Rect target{0, 0, 16 * 4, 8 * 4};
    SDL_RenderCopy(renderer, texture, nullptr, &target);
    // Starts at x = 100, clear of the image, and is drawn without a texture, so the vertex colour
    // alone decides the result.
    SDL_Vertex triangle[3] = {
        {{100.f, 10.f}, {255, 0, 0, 255}, {0.f, 0.f}},
        {{140.f, 10.f}, {255, 0, 0, 255}, {0.f, 0.f}},
        {{100.f, 50.f}, {255, 0, 0, 255}, {0.f, 0.f}},
    };
    bool geometry = SDL_RenderGeometry(renderer, nullptr, triangle, 3, nullptr, 0) == 0;
    Uint8 texel[4] = {};
    Uint8 red[4] = {};
    // (21, 13), inside the block of source pixel (5, 3) rather than on its corner.
    SDL_Rect at{5 * 4 + 1, 3 * 4 + 1, 1, 1};
    // 5 right and 5 down from the right-angled corner; 5 + 5 is well under the legs' 40, so the
    // point is inside the triangle.
    SDL_Rect inside{105, 15, 1, 1};
    // Must come before the present, after which the back buffer's contents are no longer defined.
    bool read = SDL_RenderReadPixels(renderer, &at, SDL_PIXELFORMAT_ABGR8888, texel, 4) == 0
        && SDL_RenderReadPixels(renderer, &inside, SDL_PIXELFORMAT_ABGR8888, red, 4) == 0;
    SDL_RenderPresent(renderer);
    SDL_DestroyTexture(texture);
    if (!check(read, std::string("readback: ") + SDL_GetError()))
        return false;
    // The clear colour is 10, 20, 30, so an image that was never drawn cannot pass.
    bool drawn = texel[0] == 5 * 16 && texel[1] == 3 * 32 && texel[2] == 200;
    note("drawn=" + std::string(drawn ? "yes" : "no"));
    bool triangleDrawn = geometry && red[0] == 255 && red[1] == 0 && red[2] == 0;
    note("geometry=" + std::string(triangleDrawn ? "yes" : "no"));
    return check(drawn, "readback: wrong pixel") && check(triangleDrawn, "geometry: not drawn");
}

bool checkText(SDL_Renderer* renderer)
{
    if (!check(TTF_Init() == 0, std::string("ttf init: ") + TTF_GetError()))
        return false;
    TTF_Font* font = TTF_OpenFont("/probe/probe.ttf", 24);
    if (!check(font != nullptr, std::string("ttf open: ") + TTF_GetError()))
        return false;
    SDL_Surface* text = TTF_RenderUTF8_Blended(font, "Vantorelle 777", SDL_Color{255, 255, 255, 255});
    TTF_CloseFont(font);
    if (!check(text != nullptr, std::string("ttf render: ") + TTF_GetError()))
        return false;
    // Blended text is ARGB8888; count pixels that the glyphs covered.
    int covered = 0;
    SDL_LockSurface(text);
    for (int y = 0; y < text->h; ++y) {
        // pitch counts bytes, so the row is found on a byte pointer before the cast to 32-bit
        // pixels.
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(text->pixels) + y * text->pitch);
        for (int x = 0; x < text->w; ++x)
            covered += (row[x] >> 24) > 128 ? 1 : 0;
    }
    SDL_UnlockSurface(text);
    note("ttf=" + std::to_string(text->w) + "x" + std::to_string(text->h) + "/" + std::to_string(covered));
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, text);
    SDL_FreeSurface(text);
    // A failed glyph count skips the second check, so the texture is tested again below to be
    // drawn and destroyed in either case.
    bool ok = check(covered > 50, "ttf: no glyph pixels") && check(texture != nullptr, "ttf: texture");
    if (texture != nullptr) {
        SDL_Rect where{0, 60, 0, 0};
        SDL_QueryTexture(texture, nullptr, nullptr, &where.w, &where.h);
        SDL_RenderCopy(renderer, texture, nullptr, &where);
        SDL_RenderPresent(renderer);
        SDL_DestroyTexture(texture);
    }
    return ok;
}

bool checkAudio()
{
    int flags = Mix_Init(MIX_INIT_MP3);
    if (!check((flags & MIX_INIT_MP3) != 0, std::string("mixer mp3: ") + Mix_GetError()))
        return false;
    if (!check(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0, std::string("mixer open: ") + Mix_GetError()))
        return false;
    bool ok = true;
    for (const char* name : {"wav", "mp3"}) {
        std::string path = std::string("/probe/probe.") + name;
        // Despite its name this also decodes MP3. It converts to the opened device's format, so
        // the device must be open first and alen counts converted bytes.
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        // A file that fails to load does not stop the loop; the other format is still tried.
        if (!check(chunk != nullptr, std::string(name) + ": " + Mix_GetError())) {
            ok = false;
            continue;
        }
        // Half a second of 44.1 kHz stereo 16-bit: 88200 bytes; MP3 framing adds a little.
        note(std::string(name) + "=" + std::to_string(chunk->alen));
        // check stands left of && so that it runs even when an earlier file has failed.
        ok = check(chunk->alen > 80000, std::string(name) + ": too short") && ok;
        Mix_PlayChannel(-1, chunk, 0);
        Mix_HaltChannel(-1);
        Mix_FreeChunk(chunk);
    }
    return ok;
}

bool checkPlist()
{
    const char xml[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\"><dict><key>reels</key><integer>3</integer>"
        "<key>name</key><string>probe</string></dict></plist>\n";
    plist_t root = nullptr;
    // The length leaves out the string's terminating zero.
    plist_from_xml(xml, sizeof(xml) - 1, &root);
    if (!check(root != nullptr && plist_get_node_type(root) == PLIST_DICT, "plist: xml not parsed"))
        return false;
    // A binary round trip exercises the other reader too.
    char* binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    // Cleared so that a failed binary read leaves null; reels then stays 0 and the last check
    // fails.
    root = nullptr;
    plist_from_bin(binary, length, &root);
    plist_to_bin_free(binary);
    uint64_t reels = 0;
    // The node belongs to root, so it is not freed itself and must be read before root is.
    plist_t node = root ? plist_dict_get_item(root, "reels") : nullptr;
    if (node != nullptr)
        plist_get_uint_val(node, &reels);
    plist_free(root);
    note("plist=reels:" + std::to_string(reels));
    return check(reels == 3, "plist: wrong value");
}

bool checkSqlite()
{
    sqlite3* db = nullptr;
    if (!check(sqlite3_open("/tmp/probe.db", &db) == SQLITE_OK, "sqlite: open"))
        return false;
    char* error = nullptr;
    int rc = sqlite3_exec(db,
        "CREATE TABLE IF NOT EXISTS spins (id INTEGER PRIMARY KEY, symbols TEXT);"
        "INSERT INTO spins (symbols) VALUES ('bell|cherry|seven');",
        nullptr, nullptr, &error);
    // The message is copied into the string before sqlite's own buffer is freed.
    if (!check(rc == SQLITE_OK, std::string("sqlite: write: ") + (error ? error : ""))) {
        sqlite3_free(error);
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    std::string symbols;
    // The newest row is read, since the table may already hold rows if the file existed. If either
    // step fails, symbols stays empty and the comparison below fails.
    if (sqlite3_prepare_v2(db, "SELECT symbols FROM spins ORDER BY id DESC LIMIT 1", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        symbols = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // symbols already has its own copy, as the column's text ends with the statement. The
    // statement must be finalised before the database can close.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    note("sqlite=" + std::string(sqlite3_libversion()) + ":" + symbols);
    return check(symbols == "bell|cherry|seven", "sqlite: read back");
}

} // namespace

// Without SDL or a renderer it stops at once with exit code 1. After that each check runs whatever
// the others gave, so the printed line carries as many details as possible.
int main()
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        std::printf("PROBE FAIL sdl init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 120, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info{};
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0) {
        std::printf("PROBE FAIL renderer: %s\n", SDL_GetError());
        return 1;
    }
    note(std::string("renderer=") + info.name);
    check(std::strcmp(info.name, "opengles2") == 0, "renderer: not on WebGL");

    int imageFlags = IMG_Init(IMG_INIT_PNG);
    check((imageFlags & IMG_INIT_PNG) != 0, std::string("image init: ") + IMG_GetError());
    // The results are not needed here: check has already recorded any failure.
    checkImage(renderer);
    checkText(renderer);
    checkAudio();
    checkPlist();
    checkSqlite();

    if (failure.empty())
        std::printf("PROBE OK%s\n", details.c_str());
    else
        std::printf("PROBE FAIL %s |%s\n", failure.c_str(), details.c_str());
    std::fflush(stdout);
    return failure.empty() ? 0 : 1;
}
