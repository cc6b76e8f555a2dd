// The vendor entries as the simulation core carries them out (sim/entries.h): each call is
// journalled and may be scripted, then acts on the readers, cards and ports of the core.
#include "sim/entries.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "sim/state.h"
#include "vendor/sdtapi.h"

namespace sdtsim {

namespace {

constexpr int kPortFailure = 1;
constexpr int kReceiveTimeout = 2;
constexpr int kBadCommand = 33;
constexpr int kSelectFailed = 129;
constexpr int kPortUnusable = 5;

bool InNumbering(int port) { return SdtIsNumberedPort(port); }

bool SupportedBaud(unsigned baud) {
  return baud == 115200 || baud == 57600 || baud == 38400 || baud == 19200 || baud == 9600;
}

void CopyOut(const std::vector<std::uint8_t>& data, unsigned char* out, unsigned limit) {
  if (out == nullptr) return;
  std::memcpy(out, data.data(), std::min<std::size_t>(data.size(), limit));
}

}  // namespace

// The entries' access to the core's state.
struct EntryAccess {
  using State = Simulator::State;

  // Journals the call and takes its scripted result, if any, then waits the latency and runs
  // a scripted action; true with `*code` when the scripted result replaces the call. The
  // result is taken before the action runs, so an action that scripts this entry scripts its
  // next call.
  static bool Begin(const char* entry, int port, std::vector<long> args, int* code) {
    Simulator& sim = Simulator::Instance();
    std::function<void()> action;
    std::chrono::microseconds latency;
    bool scripted = false;
    {
      std::lock_guard<std::mutex> lock(sim.mutex_);
      State& s = *sim.state_;
      s.journal.Record({entry, port, std::move(args)});
      action = s.script.TakeAction(entry);
      scripted = s.script.TakeResult(entry, port, code);
      latency = s.latency;
    }
    if (latency.count() > 0) std::this_thread::sleep_for(latency);
    if (action) action();
    return scripted;
  }

  // Runs `act` on the state under the lock.
  template <typename Act>
  static int With(Act act) {
    Simulator& sim = Simulator::Instance();
    std::lock_guard<std::mutex> lock(sim.mutex_);
    return act(*sim.state_);
  }

  // 0 when the reader behind `port` may act (and *reader points at it), else the failure
  // code: 1 for a port outside the numbering, not open (normal mode) or unopenable
  // (open-inside mode), 2 when nothing answers behind the port.
  static int Access(State& s, int port, int openInside, Reader** reader) {
    if (!InNumbering(port)) return kPortFailure;
    if (openInside == 0) {
      if (s.open.count(port) == 0) return kPortFailure;
    } else if (s.unopenable.count(port) != 0) {
      return kPortFailure;
    }
    auto it = s.readers.find(port);
    if (it == s.readers.end()) return kReceiveTimeout;
    *reader = &it->second;
    return 0;
  }

  // An entry that takes an open-inside flag and needs the reader behind the port: the
  // scripted result, the port's failure code, or `act(state, reader)`.
  template <typename Act>
  static int OnReader(const char* entry, int port, int openInside, Act act) {
    int code;
    if (Begin(entry, port, {openInside}, &code)) return code;
    return With([&](State& s) {
      Reader* reader = nullptr;
      int failure = Access(s, port, openInside, &reader);
      return failure != 0 ? failure : act(s, *reader);
    });
  }

  // As OnReader, for an entry that needs an identity card on the reader (`noCard` otherwise).
  template <typename Act>
  static int OnIdentityCard(const char* entry, int port, int openInside, int noCard, Act act) {
    return OnReader(entry, port, openInside, [&](State& s, Reader& reader) {
      if (!reader.hasCard || reader.card.kind != Card::Kind::kIdentity) return noCard;
      return act(s, reader.card);
    });
  }
};

namespace entries {

using State = EntryAccess::State;

int GetCOMBaud(int port, unsigned* baud) {
  int code;
  if (EntryAccess::Begin("SDT_GetCOMBaud", port, {}, &code)) return code;
  return EntryAccess::With([&](State& s) {
    if (!InNumbering(port) || s.unopenable.count(port) != 0) return kPortUnusable;
    if (s.readers.count(port) == 0) return kReceiveTimeout;
    auto it = s.baud.find(port);
    if (baud != nullptr) *baud = it == s.baud.end() ? kInitialBaud : it->second;
    return kSdtSuccess;
  });
}

int SetCOMBaud(int port, unsigned currentBaud, unsigned newBaud) {
  int code;
  if (EntryAccess::Begin("SDT_SetCOMBaud", port,
                         {static_cast<long>(currentBaud), static_cast<long>(newBaud)}, &code)) {
    return code;
  }
  return EntryAccess::With([&](State& s) {
    if (!InNumbering(port) || s.unopenable.count(port) != 0) return kPortFailure;
    if (s.readers.count(port) == 0) return kReceiveTimeout;
    if (!SupportedBaud(newBaud)) return kBadCommand;
    s.baud[port] = newBaud;
    return kSdtSuccess;
  });
}

int OpenPort(int port) {
  int code;
  if (EntryAccess::Begin("SDT_OpenPort", port, {}, &code)) return code;
  return EntryAccess::With([&](State& s) {
    if (!InNumbering(port) || s.unopenable.count(port) != 0) return kPortFailure;
    s.open.insert(port);
    return kSdtSuccess;
  });
}

int ClosePort(int port) {
  int code;
  if (EntryAccess::Begin("SDT_ClosePort", port, {}, &code)) return code;
  return EntryAccess::With([&](State& s) {
    if (!InNumbering(port) || s.open.erase(port) == 0) return kPortFailure;
    return kSdtSuccess;
  });
}

int ResetSAM(int port, int openInside) {
  return EntryAccess::OnReader("SDT_ResetSAM", port, openInside,
                               [](State&, Reader&) { return kSdtSuccess; });
}

int GetSAMIDToStr(int port, char* samId, int openInside) {
  return EntryAccess::OnReader("SDT_GetSAMIDToStr", port, openInside, [&](State&, Reader& reader) {
    if (samId != nullptr) {
      std::size_t n = std::min<std::size_t>(reader.samId.size(), kSdtSamIdSize - 1);
      std::memcpy(samId, reader.samId.data(), n);
      samId[n] = '\0';
    }
    return kSdtSuccess;
  });
}

int StartFindIDCard(int port, unsigned char* findInfo, int openInside) {
  return EntryAccess::OnIdentityCard("SDT_StartFindIDCard", port, openInside, kSdtNoCard,
                                     [&](State&, const Card&) {
                                       if (findInfo != nullptr) {
                                         std::memset(findInfo, 0, kSdtFindInfoSize);
                                       }
                                       return kSdtCardFound;
                                     });
}

int SelectIDCard(int port, unsigned char* selectInfo, int openInside) {
  return EntryAccess::OnIdentityCard(
      "SDT_SelectIDCard", port, openInside, kSelectFailed, [&](State&, const Card& card) {
        if (selectInfo != nullptr) {
          std::memcpy(selectInfo, card.serial.data(), kSdtSelectInfoSize);
        }
        return kSdtSuccess;
      });
}

int ReadBaseMsg(int port, unsigned char* text, unsigned* textLength, unsigned char* photo,
                unsigned* photoLength, int openInside) {
  return EntryAccess::OnIdentityCard(
      "SDT_ReadBaseMsg", port, openInside, kSdtNoCard, [&](State& s, const Card& card) {
        CopyOut(card.text, text, kSdtTextBufferSize);
        CopyOut(card.photo, photo, kSdtPhotoBufferSize);
        unsigned reportedText =
            s.script.ReportedLength("SDT_ReadBaseMsg", 0, static_cast<unsigned>(card.text.size()));
        unsigned reportedPhoto =
            s.script.ReportedLength("SDT_ReadBaseMsg", 1, static_cast<unsigned>(card.photo.size()));
        if (textLength != nullptr) *textLength = reportedText;
        if (photoLength != nullptr) *photoLength = reportedPhoto;
        return kSdtSuccess;
      });
}

int ReadNewAppMsg(int port, unsigned char* message, unsigned* length, int openInside) {
  return EntryAccess::OnIdentityCard(
      "SDT_ReadNewAppMsg", port, openInside, kSdtNoCard, [&](State& s, const Card& card) {
        if (card.additional.empty()) return kSdtNoContent;
        CopyOut(card.additional, message, kSdtAdditionalSize);
        unsigned reported = s.script.ReportedLength("SDT_ReadNewAppMsg", 0,
                                                    static_cast<unsigned>(card.additional.size()));
        if (length != nullptr) *length = reported;
        return kSdtSuccess;
      });
}

int NotSupported(const char* entry, int port, const std::vector<long>& args) {
  int code;
  if (EntryAccess::Begin(entry, port, args, &code)) return code;
  return kNotSupported;
}

bool GetBmpScripted(int mode, int* code) { return EntryAccess::Begin("GetBmp", 0, {mode}, code); }

bool ReaderForMode(int mode) {
  return EntryAccess::With([&](State& s) {
           for (const auto& entry : s.readers) {
             bool usb = entry.first > 1000;
             if ((mode == 2 && usb) || (mode == 1 && !usb)) return 1;
           }
           return 0;
         }) != 0;
}

}  // namespace entries
}  // namespace sdtsim
