#pragma once

#include <string>
#include <vector>

namespace layers {

/// A layer: the folders that make it up and the layers it may include.
struct Layer {
    std::string name;
    std::vector<std::string> folders;
    std::vector<std::string> allowed;
    bool allowsEverything = false;
};

/// Angle-bracket headers starting with prefix may appear only in the listed layers.
struct SystemRule {
    std::string prefix;
    std::vector<std::string> layers;
};

/// The rules read from a layers file.
struct Rules {
    std::vector<Layer> layers;
    std::vector<SystemRule> systemRules;
};

/// Reads the rules; on failure returns false and sets error to one line naming the file and line.
bool readRules(const std::string& path, Rules& rules, std::string& error);

/// One include that crosses a layer in the wrong direction.
struct Crossing {
    std::string file;  ///< relative to the root
    int line = 0;
    std::string message;
};

/// What a check saw.
struct Report {
    int files = 0;
    int includes = 0;
    std::vector<Crossing> crossings;
};

/// Checks every source file under the layers' folders of root against the rules.
Report checkTree(const std::string& root, const Rules& rules);

}  // namespace layers
