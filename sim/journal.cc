#include "sim/journal.h"

#include <utility>

namespace sdtsim {

void CallJournal::Record(Call call) {
  // The oldest half goes at once, so that recording stays cheap on average.
  if (calls_.size() >= 2 * kKeptCalls) {
    calls_.erase(calls_.begin(), calls_.end() - static_cast<long>(kKeptCalls));
  }
  calls_.push_back(std::move(call));
}

void CallJournal::Clear() { calls_.clear(); }

}  // namespace sdtsim
