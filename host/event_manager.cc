// CEventManager: listeners by event number, run synchronously in the order they were added.
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "host/utility.h"

namespace {

struct Registration {
  int event;
  CEventManager::Listener listener;
};

struct EventState {
  std::mutex mutex;
  int nextId = 1;
  // Ids grow, so the map's order is the order of addition.
  std::map<int, Registration> listeners;
};

EventState& State() {
  static EventState* state = new EventState();
  return *state;
}

}  // namespace

CEventManager* CEventManager::Instance() {
  static CEventManager* manager = new CEventManager();
  return manager;
}

int CEventManager::addListener(int event, Listener listener) {
  if (!listener) return 0;
  EventState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  int id = state.nextId++;
  state.listeners.emplace(id, Registration{event, std::move(listener)});
  return id;
}

void CEventManager::removeListener(int id) {
  EventState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.listeners.erase(id);
}

int CEventManager::notify(int event, std::intptr_t param, void* data) {
  // The listeners run on a copy and without the lock, so that they may add and remove
  // listeners; an exception from a listener passes out of notify.
  std::vector<Listener> toRun;
  {
    EventState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const auto& entry : state.listeners) {
      if (entry.second.event == event) toRun.push_back(entry.second.listener);
    }
  }
  int count = 0;
  for (const Listener& listener : toRun) {
    listener(event, param, data);
    ++count;
  }
  return count;
}
