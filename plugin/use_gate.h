// The gate between the reader's operations that use its vendor libraries and the two that
// change them.
//
// A card read, the identity read and the device identifier read (the health check's) call the
// vendor libraries through the entry table on the reader's port; initialisation binds the
// libraries and sets the port, termination closes the port and frees the libraries. A host may
// call each of them on any thread, and may terminate the device while a read runs on another
// (a host that shuts down, the registrar at unload). So the users share the gate, any number
// at once, and initialisation and termination each own it alone:
//   - Own waits until no other thread uses the gate, at most the time given, and keeps new
//     users out while it is owned. It fails and changes nothing when uses remain after the
//     wait, or at once when the calling thread is a user itself (a read's listener that
//     terminates the device): the owner would free what that read still uses.
//   - A use waits while another thread owns the gate or waits to own it, for as long as that
//     takes (an owner waits only for the uses of others, never for a use, so it always ends).
//     A thread that already uses the gate or owns it goes on at once: a listener that checks
//     the device, an initialisation that reads the identifier, a failed initialisation that
//     terminates.
#ifndef CARDLINK_PLUGIN_USE_GATE_H_
#define CARDLINK_PLUGIN_USE_GATE_H_

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sdt_plugin {

// How long an initialisation or a termination waits for the uses on other threads: longer
// than a read with the default settings takes (its find try after 300 ms, its vendor calls,
// the working folder's wait of at most 3 s, two serial exchanges of 200 ms), short enough that
// a host shutting down beside a stuck read goes on.
constexpr int kOwnWaitMs = 5000;

class UseGate {
 public:
  UseGate() = default;
  UseGate(const UseGate&) = delete;
  UseGate& operator=(const UseGate&) = delete;

  // One use, from construction to destruction.
  class Use {
   public:
    explicit Use(UseGate* gate) : gate_(gate) { gate_->Enter(); }
    ~Use() { gate_->Leave(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    UseGate* gate_;
  };

  // Ownership for a scope, when Own succeeded.
  class Ownership {
   public:
    Ownership(UseGate* gate, int waitMs) : gate_(gate), owned_(gate->Own(waitMs)) {}
    ~Ownership() {
      if (owned_) gate_->Disown();
    }
    Ownership(const Ownership&) = delete;
    Ownership& operator=(const Ownership&) = delete;
    bool owned() const { return owned_; }

   private:
    UseGate* gate_;
    bool owned_;
  };

  // True: the calling thread owns the gate (once more, when it already did) until Disown.
  bool Own(int waitMs);
  void Disown();

 private:
  void Enter();
  void Leave();
  bool UsedBy(std::thread::id thread) const;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread::id> uses_;  // the thread of each use in progress
  std::thread::id owner_;
  int ownings_ = 0;  // the owner's nested ownings; 0: not owned
  int waitingOwners_ = 0;
};

}  // namespace sdt_plugin

#endif  // CARDLINK_PLUGIN_USE_GATE_H_
