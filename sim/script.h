// The simulation core's scripts: results that replace the next calls of an entry, lengths
// that its next successful calls report, and actions run inside its next call. Scripts for
// the same entry are used up in the order they were given. Not locked itself: the simulator
// keeps it under its own lock.
#ifndef CARDLINK_SIM_SCRIPT_H_
#define CARDLINK_SIM_SCRIPT_H_

#include <deque>
#include <functional>
#include <string>
#include <utility>

namespace sdtsim {

class Script {
 public:
  // `times` calls of `entry` on `port` (kAnyPort: any) give `code`.
  void AddResult(const std::string& entry, int port, int code, int times);
  // `times` successful calls of `entry` report `length` for length output `which`.
  void AddLength(const std::string& entry, int which, unsigned length, int times);
  void AddAction(const std::string& entry, std::function<void()> action);

  // Uses one call of the first result scripted for `entry` on `port`: true with `*code`;
  // false, `*code` untouched, when there is none.
  bool TakeResult(const char* entry, int port, int* code);
  // Removes and gives the first action scripted for `entry`; empty when there is none.
  std::function<void()> TakeAction(const char* entry);
  // Uses one call of the first length scripted for output `which` of `entry`, or gives
  // `actual` when there is none.
  unsigned ReportedLength(const char* entry, int which, unsigned actual);

 private:
  struct ScriptedResult {
    std::string entry;
    int port;
    int code;
    int remaining;
  };
  struct ScriptedLength {
    std::string entry;
    int which;
    unsigned length;
    int remaining;
  };

  std::deque<ScriptedResult> results_;
  std::deque<ScriptedLength> lengths_;
  std::deque<std::pair<std::string, std::function<void()>>> actions_;
};

}  // namespace sdtsim

#endif  // CARDLINK_SIM_SCRIPT_H_
