// The simulator's interface: readers and their cards on ports, the ports' state, baud rates
// and latency, and the doors to the scripts (sim/script.h) and the journal (sim/journal.h).
// The entries that act on this state are in entries.cc.
#include "sim/sim.h"

#include <utility>

#include "sim/state.h"

namespace sdtsim {

namespace {

constexpr char kDefaultSamId[] = "05.01-20261222-0000001-1234567890";

}  // namespace

Simulator& Simulator::Instance() {
  // Never destroyed: the stand-ins and reader threads may still use it while the process ends.
  static Simulator* instance = new Simulator();
  return *instance;
}

// The state must exist before Reset runs, because Reset works through state_. A new simulator
// therefore starts with the default reader and card.
Simulator::Simulator() : state_(new State) { Reset(); }

void Simulator::Reset() { Reset(false); }

void Simulator::ResetKeepingPorts() { Reset(true); }

// Brings back the default reader and card in both modes. With keepPorts, the open ports, baud
// rates and journal are moved aside before the clear and moved back after it, all under one lock,
// so no other thread sees the gap.
void Simulator::Reset(bool keepPorts) {
  Card card;
  SampleCard("default", &card);
  std::lock_guard<std::mutex> lock(mutex_);
  State kept;
  if (keepPorts) {
    kept.open = std::move(state_->open);
    kept.baud = std::move(state_->baud);
    kept.journal = std::move(state_->journal);
  }
  state_->Clear();
  if (keepPorts) {
    state_->open = std::move(kept.open);
    state_->baud = std::move(kept.baud);
    state_->journal = std::move(kept.journal);
  }
  Reader& reader = state_->readers[kDefaultPort];
  reader.samId = kDefaultSamId;
  reader.hasCard = true;
  reader.card = card;
}

// Unlike Reset, puts no default reader back afterwards.
void Simulator::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->Clear();
}

// Creates the reader if the port has none. One already there keeps its card and changes its SAM
// id.
void Simulator::AttachReader(int port, const std::string& samId) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->readers[port].samId = samId;
}

// Leaves the port's open state as it is, so a port can be open with no reader behind it. Nothing
// happens if there was no reader.
void Simulator::DetachReader(int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->readers.erase(port);
}

bool Simulator::HasReader(int port) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_->readers.count(port) != 0;
}

std::string Simulator::SamIdOf(int port) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = state_->readers.find(port);
  return it == state_->readers.end() ? std::string() : it->second.samId;
}

// Marking a port unopenable also closes it; lifting the mark does not open it again.
void Simulator::SetUnopenable(int port, bool unopenable) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (unopenable) {
    state_->unopenable.insert(port);
    state_->open.erase(port);
  } else {
    state_->unopenable.erase(port);
  }
}

// Without a reader on the port the card is dropped silently, so attach the reader first.
void Simulator::PlaceCard(int port, const Card& card) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = state_->readers.find(port);
  if (it == state_->readers.end()) return;
  it->second.hasCard = true;
  it->second.card = card;
}

// Clears the flag but leaves the old card data in place, so code that reads the card must check
// hasCard first, as CardOf does.
void Simulator::RemoveCard(int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = state_->readers.find(port);
  if (it != state_->readers.end()) it->second.hasCard = false;
}

// Pass null to ask merely whether a card is there. When the answer is false, *card is left
// untouched.
bool Simulator::CardOf(int port, Card* card) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = state_->readers.find(port);
  if (it == state_->readers.end() || !it->second.hasCard) return false;
  if (card != nullptr) *card = it->second.card;
  return true;
}

void Simulator::ScriptResult(const std::string& entry, int code, int times, int port) {
  // Needed because the script gives a result before it counts down: an item stored with times 0
  // would still replace one call.
  if (times <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  state_->script.AddResult(entry, port, code, times);
}

void Simulator::ScriptLength(const std::string& entry, int which, unsigned length, int times) {
  if (times <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  state_->script.AddLength(entry, which, length, times);
}

void Simulator::ScriptAction(const std::string& entry, std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->script.AddAction(entry, std::move(action));
}

std::vector<Call> Simulator::Journal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_->journal.Calls();
}

void Simulator::ClearJournal() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->journal.Clear();
}

bool Simulator::IsOpen(int port) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_->open.count(port) != 0;
}

// A port with no recorded rate reports kInitialBaud.
unsigned Simulator::BaudOf(int port) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = state_->baud.find(port);
  return it == state_->baud.end() ? kInitialBaud : it->second;
}

void Simulator::SetLatency(std::chrono::microseconds latency) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->latency = latency;
}

}  // namespace sdtsim
