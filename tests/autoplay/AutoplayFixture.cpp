#include "AutoplayFixture.h"

#include <cstdlib>
#include <sstream>

#include "engine/core/SettingsStore.h"

namespace autoplaytest {

GameRun runGame(const std::string& arguments, const std::string& environment,
                const std::string& workingDirectory) {
    const std::string into =
        workingDirectory.empty() ? "" : "cd " + testsupport::shellQuote(workingDirectory) + " && ";
    return testsupport::runCommand(
        into + "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy " + environment + " " +
        testsupport::shellQuote(std::string(VANTORELLE_BIN_DIR) + "/vantorelle") + " " + arguments);
}

std::map<std::string, std::string> summaryOf(const std::string& out) {
    std::map<std::string, std::string> summary;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos || colon == 0) continue;
        summary[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return summary;
}

long long number(const std::map<std::string, std::string>& summary, const std::string& key) {
    auto found = summary.find(key);
    if (found == summary.end()) {
        ADD_FAILURE() << "the summary has no line " << key;
        return -1;
    }
    char* end = nullptr;
    const long long value = std::strtoll(found->second.c_str(), &end, 10);
    if (end == found->second.c_str() || *end != '\0') {
        ADD_FAILURE() << key << ": " << found->second << " is not a whole number";
        return -1;
    }
    return value;
}

AutoplaySettings settingsFor(const std::string& dataDirectory, int64_t spins, uint64_t seed) {
    AutoplaySettings settings;
    settings.spins = spins;
    settings.seed = seed;
    settings.dataDirectory = dataDirectory;
    settings.resourcesDirectory = VANTORELLE_RESOURCES_DIR;
    return settings;
}

void presetStore(const std::string& dataDirectory, const std::map<std::string, std::string>& strings) {
    auto store = engine::SettingsStore::open(dataDirectory + "/settings.sqlite");
    ASSERT_TRUE(store) << store.error();
    for (const auto& [key, value] : strings) store.value()->setStringForKey(key, value);
}

}  // namespace autoplaytest
