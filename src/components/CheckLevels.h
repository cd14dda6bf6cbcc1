#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Protocol.h"

// The level of each check in one project: its own, unless the project's
// Kobfile sets another under "checks" (a severity, or "off"). What the
// Kobfile gets wrong there is kept as diagnostics on the Kobfile.
class CheckLevels {
 public:
  // Every check's code with its own severity, in the order the checks run.
  static const std::vector<std::pair<std::string, DiagnosticSeverity>>& codes();
  // The code of the diagnostics on a Kobfile.
  static const std::string settingCode;

  // Every check at its own level.
  CheckLevels() = default;
  // Reads the Kobfile of the project folder; a file that cannot be read
  // leaves every check at its own level, with the reason among the faults.
  explicit CheckLevels(const std::filesystem::path& projectFolder);

  // The severity a check's findings get; none when the project turns it off.
  std::optional<DiagnosticSeverity> levelOf(const std::string& code) const;

  std::vector<Diagnostic> faults;

 private:
  std::unordered_map<std::string, std::optional<DiagnosticSeverity>> chosen;
};
