#include "plugin/use_gate.h"

#include <algorithm>
#include <chrono>

namespace sdt_plugin {

bool UseGate::UsedBy(std::thread::id thread) const {
  return std::find(uses_.begin(), uses_.end(), thread) != uses_.end();
}

void UseGate::Enter() {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (owner_ != self && !UsedBy(self)) {
    changed_.wait(lock, [this] { return ownings_ == 0 && waitingOwners_ == 0; });
  }
  uses_.push_back(self);
}

void UseGate::Leave() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    uses_.erase(std::find(uses_.begin(), uses_.end(), std::this_thread::get_id()));
  }
  changed_.notify_all();
}

bool UseGate::Own(int waitMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::thread::id self = std::this_thread::get_id();
  if (owner_ == self) {
    ++ownings_;
    return true;
  }
  if (UsedBy(self)) return false;
  ++waitingOwners_;
  const bool free = changed_.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                                      [this] { return uses_.empty() && ownings_ == 0; });
  --waitingOwners_;
  if (!free) {
    // The uses that waited behind this owner go on.
    lock.unlock();
    changed_.notify_all();
    return false;
  }
  owner_ = self;
  ownings_ = 1;
  return true;
}

void UseGate::Disown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--ownings_ > 0) return;
    owner_ = std::thread::id();
  }
  changed_.notify_all();
}

}  // namespace sdt_plugin
