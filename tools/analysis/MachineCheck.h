#pragma once

// A machine's content checked the way the game checks a file it opens (structure, content, that
// every kind of spin can be drawn in few enough draws), held in a rules object of its own so that
// candidates can be tried without touching the machine the game has open.

#include <string>
#include <vector>

#include "MachineModel.h"
#include "SlotsDataManager.h"
#include "engine/base/Ref.h"
#include "engine/base/Result.h"
#include "engine/base/Variant.h"

namespace analysis {

/// A rules object for candidate machines, created once (it starts from the first machine, as the
/// game's shared one does).
class CandidateRules {
public:
    CandidateRules();

    /// The loader's refusals of the content (empty when the game would load it); its warnings are
    /// left out. The rules then hold the content.
    std::vector<std::string> check(const engine::VariantMap& machine, const std::string& fileName,
                                   const std::string& prefix);
    /// Holds the content without checking it.
    void hold(const engine::VariantMap& machine, const std::string& prefix);
    /// The model of the content held last.
    engine::Result<MachineModel> model(const engine::VariantMap& machine, int bet,
                                       const std::string& name) const;

    const SlotsDataManager& rules() const { return *rules_; }

private:
    engine::RefPtr<SlotsDataManager> rules_;
};

/// Reads a machine file given by its path and checks it as the game would; the failure is one line
/// naming the file and the first refusal (the others follow, separated by "; ").
engine::Result<engine::VariantMap> readCheckedMachine(const std::string& path, CandidateRules& rules,
                                                      const std::string& prefix);

/// The prefix a machine file name carries ("DeluxSlotItems.plist" gives "Delux"); the file's base
/// name without extension for other names.
std::string prefixOfFile(const std::string& path);

}  // namespace analysis
