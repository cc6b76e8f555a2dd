// The simulation core's journal: the entry calls of the stand-ins, in the order the calls
// began, until it is cleared. It keeps the latest calls only (at least kKeptCalls, at most
// twice as many), so that a stand-in polled for weeks keeps its memory flat; tests see every
// call of any run shorter than that. Not locked itself: the simulator keeps it under its own
// lock.
#ifndef CARDLINK_SIM_JOURNAL_H_
#define CARDLINK_SIM_JOURNAL_H_

#include <cstddef>
#include <string>
#include <vector>

namespace sdtsim {

// One entry call as the journal records it: entry name, port, and the other integer
// arguments in order (the open-inside flag last where the entry takes one; for GetBmp the
// mode, with port 0).
struct Call {
  std::string entry;
  int port;
  std::vector<long> args;
  bool operator==(const Call& other) const {
    return entry == other.entry && port == other.port && args == other.args;
  }
};

class CallJournal {
 public:
  static constexpr size_t kKeptCalls = 10000;

  void Record(Call call);
  // The calls recorded since the last Clear (the latest of them), oldest first.
  const std::vector<Call>& Calls() const { return calls_; }
  void Clear();

 private:
  std::vector<Call> calls_;
};

}  // namespace sdtsim

#endif  // CARDLINK_SIM_JOURNAL_H_
