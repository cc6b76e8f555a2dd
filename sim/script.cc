/*
 * Keeps scripted results, lengths and actions in three queues, filled at the back and searched
 * from the front, so the oldest match wins. Results and lengths count down and leave their queue
 * when used up, while an action is handed out once.
 */
#include "sim/script.h"

#include "sim/sim.h"

namespace sdtsim {

void Script::AddResult(const std::string& entry, int port, int code, int times) {
  results_.push_back({entry, port, code, times});
}

void Script::AddLength(const std::string& entry, int which, unsigned length, int times) {
  lengths_.push_back({entry, which, length, times});
}

void Script::AddAction(const std::string& entry, std::function<void()> action) {
  actions_.emplace_back(entry, std::move(action));
}

bool Script::TakeResult(const char* entry, int port, int* code) {
  for (auto it = results_.begin(); it != results_.end(); ++it) {
    // A script for kAnyPort and one for this port compete by age alone; the exact port gets no
    // preference.
    if (it->entry == entry && (it->port == kAnyPort || it->port == port)) {
      *code = it->code;
      // With times 2 the first call leaves 1 and the second reaches 0 and erases. The iterator is
      // invalid after that, so the code is copied out first.
      if (--it->remaining <= 0) results_.erase(it);
      return true;
    }
  }
  return false;
}

std::function<void()> Script::TakeAction(const char* entry) {
  for (auto it = actions_.begin(); it != actions_.end(); ++it) {
    if (it->first == entry) {
      std::function<void()> action = std::move(it->second);
      actions_.erase(it);
      return action;
    }
  }
  return {};
}

unsigned Script::ReportedLength(const char* entry, int which, unsigned actual) {
  for (auto it = lengths_.begin(); it != lengths_.end(); ++it) {
    if (it->entry == entry && it->which == which) {
      unsigned length = it->length;
      if (--it->remaining <= 0) lengths_.erase(it);
      return length;
    }
  }
  return actual;
}

}  // namespace sdtsim
