// SimScenario: the scenario file "sim.ini" of the simulated reader, as `cardlink sim` edits it.
//
// The stand-in sdtapi.dll reads <program folder>/hardware/<device dir>/sim.ini when it is
// loaded (format in sim/README.md): [reader] port, sam; [card] sample, file, ic-number;
// [inject] entry, code, times, port (one section per injection); [timing] latency-ms;
// [serial] virtual. A vendor library never reads it. The editor keeps the file's other lines
// and comments as they stand and changes only the keys it is asked to.
#ifndef CARDLINK_CLI_SIM_SCENARIO_H_
#define CARDLINK_CLI_SIM_SCENARIO_H_

#include <string>
#include <vector>

#include "session/status.h"

namespace cardlink {

class SimScenario {
 public:
  explicit SimScenario(std::string path) : path_(std::move(path)) {}

  // Reads the file; a missing file is an empty scenario. An I/O error, with the host's reason,
  // when it exists but cannot be read, or is not a regular file of a sane size.
  Status Load();
  // Writes the file (or the scenario to `path`). An I/O error when it cannot be written.
  Status Save() const { return SaveTo(path_); }
  Status SaveTo(const std::string& path) const;
  // Deletes the file; ok also when there was none.
  Status Remove() const;

  // The value of key in the first [section], or "" when it has none.
  std::string Get(const std::string& section, const std::string& key) const;
  // Sets key=value in the first [section], adding the key or the section as needed.
  void Set(const std::string& section, const std::string& key, const std::string& value);
  // Removes key from every [section].
  void Unset(const std::string& section, const std::string& key);
  // Appends a new [section] with the given key=value lines.
  void AppendSection(const std::string& section,
                     const std::vector<std::pair<std::string, std::string>>& entries);
  // Removes every [section] with its lines.
  void RemoveSections(const std::string& section);

  bool exists() const { return exists_; }
  const std::string& path() const { return path_; }
  std::string Text() const;
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  // Index of the line of the first [section] header, or -1.
  int FindSection(const std::string& section) const;
  // One past the last line of the section that begins at `header`.
  size_t SectionEnd(size_t header) const;

  std::string path_;
  bool exists_ = false;
  std::vector<std::string> lines_;
};

}  // namespace cardlink

#endif  // CARDLINK_CLI_SIM_SCENARIO_H_
