// vantorelle-assets: builds the game's resources from their sources.
//
//   sheet MANIFEST NAME TEXTURES CACHE     renders a sheet's frames for each bucket and packs them into
//                                          TEXTURES/<bucket>/NAME.png and NAME.plist
//   picture SVG FILE TEXTURES CACHE        renders one picture per bucket as TEXTURES/<bucket>/FILE
//                                          (PNG, or JPEG when FILE ends in .jpg)
//   sound RECIPE OUT.mp3 CACHE             synthesises a recipe and encodes it as MP3
//   check-sounds RECIPES STAMP MACHINE...  fails unless every symbol sound of the machines has a recipe
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Image.h"
#include "Manifest.h"
#include "Packer.h"
#include "Render.h"
#include "SoundRecipe.h"
#include "SvgVariants.h"

namespace {
namespace fs = std::filesystem;
using engine::Status;

struct Bucket {
    // Directory name under both the cache and TEXTURES, and the factor applied to the size the SVG
    // declares.
    const char* directory;
    double scale;
};
// The order matters to buildPicture, which pairs job i with bucket i. A source 101 units wide
// renders 50, 101 and 202 pixels wide, since the product is cut down to an int.
constexpr Bucket kBuckets[] = {{"sd", 0.5}, {"hd", 1.0}, {"hdr", 2.0}};
constexpr int kPadding = 2;

// Prints the message and returns 1, so a build step can report and leave with a single return
// statement.
int failWith(const std::string& message) {
    std::fprintf(stderr, "vantorelle-assets: %s\n", message.c_str());
    return 1;
}

// Returns false only when the file cannot be opened; an empty file gives an empty text and true.
// Binary mode keeps the bytes as they are.
bool readText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Writes through a temporary file so a failed run never leaves a half-written output behind.
bool replaceFile(const fs::path& temporary, const fs::path& final) {
    std::error_code ec;
    // A rename onto an existing file replaces it. Callers put the temporary file beside the
    // target, so the move stays within one directory; the error code keeps a failure from
    // throwing.
    fs::rename(temporary, final, ec);
    return !ec;
}

// Works in two passes: first it collects one render job per frame and bucket (3 frames make 9
// jobs) and renders them together, then it loads the results back and packs them bucket by bucket.
// Any unreadable source or failed rendering ends the run before TEXTURES is touched.
int buildSheet(const fs::path& manifest, const std::string& name, const fs::path& textures,
               const fs::path& cache) {
    engine::Result<std::vector<assets::FrameSpec>> frames = assets::readManifest(manifest);
    if (!frames) return failWith(frames.error());
    if (frames.value().empty()) return failWith(manifest.string() + ": the sheet has no frames");

    std::vector<assets::RenderJob> jobs;
    for (const assets::FrameSpec& frame : frames.value()) {
        std::string svg;
        if (!readText(frame.source, svg)) return failWith(frame.source.string() + ": cannot be read");
        engine::Result<std::string> derived = assets::deriveSvg(svg, frame);
        if (!derived) return failWith(frame.source.string() + ": " + derived.error());
        // The size comes from the derived text, because that is what gets rendered, not from the
        // source as read.
        engine::Result<assets::SvgSize> size = assets::svgSize(derived.value());
        if (!size) return failWith(frame.source.string() + ": " + size.error());
        for (const Bucket& bucket : kBuckets) {
            assets::RenderJob job;
            job.svgText = derived.value();
            // The packing pass below builds this same path again to load the picture, so both
            // places must change together.
            job.png = cache / bucket.directory / name / frame.name;
            job.width = static_cast<int>(size.value().width * bucket.scale);
            job.height = static_cast<int>(size.value().height * bucket.scale);
            jobs.push_back(std::move(job));
        }
    }
    Status rendered = assets::renderAll(jobs);
    if (!rendered) return failWith(rendered.error());

    for (const Bucket& bucket : kBuckets) {
        std::vector<std::pair<std::string, assets::Image>> pictures;
        for (const assets::FrameSpec& frame : frames.value()) {
            engine::Result<assets::Image> image =
                assets::loadImage((cache / bucket.directory / name / frame.name).string());
            if (!image) return failWith(image.error());
            // The frame's name travels with its picture into the packer; the order is that of the
            // manifest.
            pictures.emplace_back(frame.name, std::move(image).value());
        }
        // The padding is not multiplied by the bucket's scale: it is 2 in sd as well as in hdr.
        engine::Result<assets::PackedSheet> sheet = assets::packFrames(pictures, kPadding);
        if (!sheet) return failWith(name + " (" + bucket.directory + "): " + sheet.error());
        const fs::path dir = textures / bucket.directory;
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path png = dir / (name + ".png"), index = dir / (name + ".plist");
        // Both files are written under .tmp names, but the last argument is the picture's final
        // name, the one it bears after the rename below.
        Status written =
            assets::writeSheet(sheet.value(), png.string() + ".tmp", index.string() + ".tmp", name + ".png");
        if (!written) return failWith(written.error());
        // Neither file is moved until both have been written. The picture goes first, and if that
        // move fails the old index stays too. Buckets already placed by earlier rounds of the loop
        // keep their new sheet.
        if (!replaceFile(png.string() + ".tmp", png) || !replaceFile(index.string() + ".tmp", index)) {
            return failWith(dir.string() + ": cannot place " + name);
        }
    }
    return 0;
}

int buildPicture(const fs::path& source, const std::string& file, const fs::path& textures,
                 const fs::path& cache) {
    std::string svg;
    if (!readText(source, svg)) return failWith(source.string() + ": cannot be read");
    engine::Result<assets::SvgSize> size = assets::svgSize(svg);
    if (!size) return failWith(source.string() + ": " + size.error());
    // The output format follows FILE, not the source, and the comparison is case-sensitive, so
    // "back.JPG" is refused. This happens before rendering, which keeps a wrong name from costing
    // any work.
    const bool jpeg = fs::path(file).extension() == ".jpg";
    if (!jpeg && fs::path(file).extension() != ".png") return failWith(file + ": a picture is .png or .jpg");
    std::vector<assets::RenderJob> jobs;
    for (const Bucket& bucket : kBuckets) {
        assets::RenderJob job;
        job.svgText = svg;
        // The cached picture is a PNG even when a JPEG is wanted: "back.jpg" is rendered to
        // pictures/back.png and converted afterwards.
        job.png = cache / bucket.directory / "pictures" / (fs::path(file).stem().string() + ".png");
        job.width = static_cast<int>(size.value().width * bucket.scale);
        job.height = static_cast<int>(size.value().height * bucket.scale);
        jobs.push_back(std::move(job));
    }
    Status rendered = assets::renderAll(jobs);
    if (!rendered) return failWith(rendered.error());
    // The loop above pushed exactly one job per bucket in the order of kBuckets, which is what
    // lets one index serve both.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const fs::path dir = textures / kBuckets[i].directory;
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path out = dir / file;
        const std::string temporary = out.string() + ".tmp";
        if (jpeg) {
            // saveJpeg drops the alpha channel by darkening towards black, so see-through parts of
            // the source come out dark.
            engine::Result<assets::Image> image = assets::loadImage(jobs[i].png.string());
            if (!image) return failWith(image.error());
            Status saved = assets::saveJpeg(image.value(), temporary, 92);
            if (!saved) return failWith(saved.error());
        } else {
            // Copied, not moved, so the cache keeps its rendering. Overwriting is allowed because
            // an interrupted run may have left a .tmp file.
            fs::copy_file(jobs[i].png, temporary, fs::copy_options::overwrite_existing, ec);
            if (ec) return failWith(temporary + ": " + ec.message());
        }
        if (!replaceFile(temporary, out)) return failWith(out.string() + ": cannot be written");
    }
    return 0;
}

// Renders the recipe to a WAV in the cache, then either copies that or has lame encode it,
// depending on the extension of the output. Both ways end in replaceFile, so the old sound stays
// until the new one is complete.
int buildSound(const fs::path& recipe, const fs::path& out, const fs::path& cache) {
    engine::Result<assets::Score> score = assets::readRecipe(recipe);
    if (!score) return failWith(score.error());
    std::error_code ec;
    fs::create_directories(cache, ec);
    // An output without a directory has an empty parent path; the error this puts in ec is not
    // looked at, and copy_file sets ec afresh.
    fs::create_directories(out.parent_path(), ec);
    const fs::path wav = cache / (recipe.stem().string() + ".wav");
    Status written = assets::writeWav(assets::renderScore(score.value()), wav.string());
    if (!written) return failWith(written.error());
    // WAV asked for (loops): the samples as rendered, nothing before or after them.
    if (out.extension() == ".wav") {
        const std::string copied = out.string() + ".tmp.wav";
        fs::copy_file(wav, copied, fs::copy_options::overwrite_existing, ec);
        if (ec || !replaceFile(copied, out)) return failWith(out.string() + ": cannot be written");
        return 0;
    }
    const fs::path log = cache / (recipe.stem().string() + ".lame.log");
    const std::string temporary = out.string() + ".tmp.mp3";
    // A negative status means lame never started; any other value but 0 means that it ran and
    // failed, and then the message points to the log.
    const int status = assets::runProgram(
        {"lame", "--quiet", "--noreplaygain", "-q", "2", "-b", "160", wav.string(), temporary}, log.string());
    if (status != 0) {
        return failWith(recipe.string() + ": lame " +
                        (status < 0 ? "could not be started" : "failed, see " + log.string()));
    }
    if (!replaceFile(temporary, out)) return failWith(out.string() + ": cannot be written");
    return 0;
}

// The stamp is written only after every machine has passed, so a failed check leaves the previous
// stamp as it was. It lists the sounds in machine order, and a sound used by two machines appears
// twice.
int checkSounds(const fs::path& recipes, const fs::path& stamp, const std::vector<fs::path>& machines) {
    std::string names;
    for (const fs::path& machine : machines) {
        engine::Result<std::vector<std::string>> sounds = assets::machineSymbolSounds(machine);
        if (!sounds) return failWith(sounds.error());
        for (const std::string& sound : sounds.value()) {
            // The name is joined to the recipes directory below, so "a/b" or "../b" would look
            // somewhere other than directly inside it.
            if (sound.find('/') != std::string::npos || sound.find("..") != std::string::npos) {
                return failWith(machine.string() + ": symbol sound \"" + sound + "\" is not a plain name");
            }
            if (!fs::is_regular_file(recipes / (sound + ".sfx"))) {
                return failWith(machine.string() + ": symbol sound \"" + sound + "\" has no recipe; add " +
                                (recipes / (sound + ".sfx")).string());
            }
            names += sound + "\n";
        }
    }
    std::ofstream out(stamp, std::ios::trunc);
    out << names;
    return out ? 0 : failWith(stamp.string() + ": cannot be written");
}

void usage() {
    std::fprintf(stderr,
                 "usage: vantorelle-assets sheet MANIFEST NAME TEXTURES CACHE\n"
                 "       vantorelle-assets picture SVG FILE TEXTURES CACHE\n"
                 "       vantorelle-assets sound RECIPE OUT.mp3 CACHE\n"
                 "       vantorelle-assets check-sounds RECIPES STAMP MACHINE...\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The counts include the command word itself: 5 is "sheet" plus its four arguments.
    if (args.size() == 5 && args[0] == "sheet") return buildSheet(args[1], args[2], args[3], args[4]);
    if (args.size() == 5 && args[0] == "picture") return buildPicture(args[1], args[2], args[3], args[4]);
    if (args.size() == 4 && args[0] == "sound") return buildSound(args[1], args[2], args[3]);
    // At least 4, so that one machine or more follows RECIPES and STAMP.
    if (args.size() >= 4 && args[0] == "check-sounds") {
        return checkSounds(args[1], args[2], std::vector<fs::path>(args.begin() + 3, args.end()));
    }
    usage();
    // Wrong usage exits with 2, a failed build step with 1.
    return 2;
}
