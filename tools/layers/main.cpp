// vantorelle-layers ROOT [RULES]: fails on any include that crosses a layer in the wrong direction.
#include <cstdio>
#include <string>

#include "LayerCheck.h"

// The exit status is the interface for build scripts: 0 when no include crosses, 1 when at least
// one does, 2 for bad usage, unreadable rules or an empty tree. The argument count is tested
// first, so argv[1] is read only when it exists.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
        std::fprintf(
            stderr,
            "usage: vantorelle-layers ROOT [RULES]  (RULES defaults to ROOT/tools/layers/layers.txt)\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string rulesPath = argc == 3 ? argv[2] : root + "/tools/layers/layers.txt";
    layers::Rules rules;
    std::string error;
    if (!layers::readRules(rulesPath, rules, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 2;
    }
    const layers::Report report = layers::checkTree(root, rules);
    for (const layers::Crossing& crossing : report.crossings) {
        std::printf("%s:%d: %s\n", crossing.file.c_str(), crossing.line, crossing.message.c_str());
    }
    std::printf("%d files, %d includes, %zu crossing%s\n", report.files, report.includes,
                report.crossings.size(), report.crossings.size() == 1 ? "" : "s");
    // With no files there are no crossings either, so a mistyped root would otherwise exit 0 and
    // look like a pass.
    if (report.files == 0) {
        std::fprintf(stderr, "error: no source file found under %s\n", root.c_str());
        return 2;
    }
    return report.crossings.empty() ? 0 : 1;
}
