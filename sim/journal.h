// The simulation core's journal: every entry call of the stand-ins, in the order the calls
// began, until it is cleared. Not locked itself: the simulator keeps it under its own lock.
#ifndef CARDLINK_SIM_JOURNAL_H_
#define CARDLINK_SIM_JOURNAL_H_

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
  void Record(Call call);
  // The calls recorded since the last Clear, oldest first.
  const std::vector<Call>& Calls() const { return calls_; }
  void Clear();

 private:
  std::vector<Call> calls_;
};

}  // namespace sdtsim

#endif  // CARDLINK_SIM_JOURNAL_H_
