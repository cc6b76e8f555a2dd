#include "sim/journal.h"

#include <utility>

namespace sdtsim {

void CallJournal::Record(Call call) { calls_.push_back(std::move(call)); }

void CallJournal::Clear() { calls_.clear(); }

}  // namespace sdtsim
