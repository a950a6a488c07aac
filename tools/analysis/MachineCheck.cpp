/*
 * Decides whether a machine's content would be accepted, and builds the analysis model from it.
 * The content goes through the file validator first, is then loaded into a private rules object,
 * and is searched there for selection and draw faults. readCheckedMachine puts reading from disk
 * in front of this and folds the refusals into one error.
 */
#include "MachineCheck.h"

#include "MachineValidator.h"
#include "OutcomeSelection.h"
#include "engine/base/FileUtils.h"

namespace analysis {

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
    return text;
}

}  // namespace

CandidateRules::CandidateRules() : rules_(SlotsDataManager::create()) {}

std::vector<std::string> CandidateRules::check(const engine::VariantMap& machine, const std::string& fileName,
                                               const std::string& prefix) {
    MachineFileRequirements requirements;
    requirements.winChance = true;
    requirements.bets = false;
    std::vector<std::string> refusals = validateMachineFile(fileName, machine, requirements).refusals;
    // Returning here skips hold(), so the rules keep whatever they held before.
    if (!refusals.empty()) return refusals;
    // Has to come before the two searches below, which examine the rules and not the map.
    hold(machine, prefix);
    refusals = OutcomeSelection::findSelectionFaults(*rules_, fileName);
    // Draw faults are looked for once the selection has none, so the two kinds are not reported
    // together.
    if (refusals.empty()) refusals = OutcomeSelection::findDrawFaults(*rules_, fileName);
    return refusals;
}

void CandidateRules::hold(const engine::VariantMap& machine, const std::string& prefix) {
    rules_->applyMachineTables(prefix, machine, false);
}

engine::Result<MachineModel> CandidateRules::model(const engine::VariantMap& machine, int bet,
                                                   const std::string& name) const {
    // The rewards come from the map and the rest from the rules, so machine must be the content
    // held last.
    return MachineModel::build(*rules_, engine::valueForKey(machine, "Rewards").asMap(), bet, name);
}

engine::Result<engine::VariantMap> readCheckedMachine(const std::string& path, CandidateRules& rules,
                                                      const std::string& prefix) {
    using Failure = engine::Result<engine::VariantMap>;
    engine::Result<engine::VariantMap> read = engine::FileUtils::getInstance().readValueMap(path);
    if (!read.ok()) return Failure::failure(read.error());
    std::size_t slash = path.rfind('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<std::string> refusals = rules.check(read.value(), fileName, prefix);
    if (!refusals.empty()) return Failure::failure("refused: " + joined(refusals));
    return read;
}

std::string prefixOfFile(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string suffix = "SlotItems.plist";
    // The strict > leaves a file named just "SlotItems.plist" to the rule below, which gives
    // "SlotItems" instead of an empty prefix.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name.substr(0, name.size() - suffix.size());
    std::size_t dot = name.rfind('.');
    // A leading dot is not taken for an extension: ".plist" stays whole, while "a.b.plist" gives
    // "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace analysis
