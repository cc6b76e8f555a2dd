// The simulation core's state, shared by the simulator's interface (sim.cc) and the entries
// that the stand-ins call (entries.cc). Both reach it only under the simulator's lock.
#ifndef CARDLINK_SIM_STATE_H_
#define CARDLINK_SIM_STATE_H_

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "sim/journal.h"
#include "sim/script.h"
#include "sim/sim.h"

namespace sdtsim {

// A port's baud rate until SDT_SetCOMBaud changes it.
constexpr unsigned kInitialBaud = 115200;

struct Reader {
  std::string samId;
  bool hasCard = false;
  Card card;
};

struct Simulator::State {
  std::map<int, Reader> readers;
  std::set<int> unopenable;
  std::set<int> open;
  std::map<int, unsigned> baud;
  Script script;
  CallJournal journal;
  std::chrono::microseconds latency{0};

  void Clear() { *this = State(); }
};

}  // namespace sdtsim

#endif  // CARDLINK_SIM_STATE_H_
