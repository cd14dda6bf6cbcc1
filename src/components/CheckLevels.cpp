/*
 * Builds one project's check levels from its Kobfile. Each entry under checks that names a known
 * code and a known level overrides that code's own severity. Every entry that does not, like each
 * fault the Kobfile reader reports or a YAML error that stops the reading, becomes a warning
 * diagnostic on the Kobfile. levelOf looks first at the overrides, then at the built-in table, and
 * falls back to a warning.
 */
#include "components/CheckLevels.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>

#include "workspace/Kobfile.h"

const std::string CheckLevels::settingCode = "check-setting";

const std::vector<std::pair<std::string, DiagnosticSeverity>>& CheckLevels::codes() {
  static const std::vector<std::pair<std::string, DiagnosticSeverity>> all = {
      {"unknown-part", DiagnosticSeverity::Error},        {"unknown-kobject", DiagnosticSeverity::Error},
      {"unknown-environment", DiagnosticSeverity::Error}, {"unknown-field", DiagnosticSeverity::Warning},
      {"missing-field", DiagnosticSeverity::Error},       {"broken-reference", DiagnosticSeverity::Warning},
      {"missing-include", DiagnosticSeverity::Error},     {"include-cycle", DiagnosticSeverity::Error},
      {"duplicate-value", DiagnosticSeverity::Warning},
  };
  return all;
}

namespace {

// "off" maps to no severity, which levelOf passes on so that the check's findings are dropped.
const std::pair<const char*, std::optional<DiagnosticSeverity>> levels[] = {
    {"error", DiagnosticSeverity::Error},
    {"warning", DiagnosticSeverity::Warning},
    {"information", DiagnosticSeverity::Information},
    {"hint", DiagnosticSeverity::Hint},
    {"off", std::nullopt},
};

Diagnostic fault(const Kobfile::Mark& mark, uint32_t width, std::string message) {
  // The width is at least 1, so an empty code or level still gets a range one character wide.
  return Diagnostic(Range(Position(mark.line, mark.column), Position(mark.line, mark.column + std::max(width, 1u))),
                    std::move(message), "kobu", DiagnosticSeverity::Warning, CheckLevels::settingCode);
}

std::string knownCodes() {
  std::string names;
  // Joins the codes with ", " in table order, for the message about an unknown check.
  for (const auto& [code, severity] : CheckLevels::codes()) names += (names.empty() ? "" : ", ") + code;
  return names;
}

}  // namespace

CheckLevels::CheckLevels(const std::filesystem::path& projectFolder) {
  try {
    const Kobfile kobfile(projectFolder);
    for (const Kobfile::Fault& problem : kobfile.faults) faults.push_back(fault(problem.mark, 1, problem.message));
    for (const Kobfile::CheckLevel& entry : kobfile.checks) {
      const auto& all = codes();
      // The code must be in the table exactly as written; one that is not gets a fault over the
      // code's text, and the entry is skipped.
      if (std::none_of(all.begin(), all.end(), [&](const auto& known) { return known.first == entry.code; })) {
        faults.push_back(fault(entry.codeMark, static_cast<uint32_t>(entry.code.size()),
                               "unknown check '" + entry.code + "': the checks are " + knownCodes()));
        continue;
      }
      const auto level = std::find_if(std::begin(levels), std::end(levels),
                                      [&](const auto& known) { return entry.level == known.first; });
      // A level outside the five names gets a fault over the level's text, and the code keeps its
      // own severity.
      if (level == std::end(levels)) {
        faults.push_back(fault(entry.levelMark, static_cast<uint32_t>(entry.level.size()),
                               "unknown level '" + entry.level + "' for the check '" + entry.code +
                                   "': a level is error, warning, information, hint or off"));
        continue;
      }
      // A later entry for the same code replaces an earlier one.
      chosen[entry.code] = level->second;
    }
  } catch (const YAML::Exception& error) {
    // A YAML mark can hold negative values; clamping them to 0 keeps the cast to unsigned from
    // wrapping.
    const Kobfile::Mark mark{static_cast<uint32_t>(std::max(error.mark.line, 0)),
                             static_cast<uint32_t>(std::max(error.mark.column, 0))};
    faults.push_back(fault(mark, 1, "the Kobfile cannot be read, so every check keeps its own level: " + error.msg));
  }
}

std::optional<DiagnosticSeverity> CheckLevels::levelOf(const std::string& code) const {
  // An override holding no severity is returned as it is, which turns the check off.
  if (const auto found = chosen.find(code); found != chosen.end()) return found->second;
  for (const auto& [known, severity] : codes()) {
    if (known == code) return severity;
  }
  // Codes that are in neither place, such as settingCode or the empty code of a syntax error, are
  // shown as warnings.
  return DiagnosticSeverity::Warning;
}
