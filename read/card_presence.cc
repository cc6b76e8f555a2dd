// The reader's quick look at its card (host/card_presence.h): its find and select calls, under
// the device lock, and nothing else of a read.
//
// Each reader has one CardPresence, made by its constructor and added to its function list
// after its card-reader interface; the objects are kept here, by reader, so that the reader's
// own members stay as they are.
#include "host/card_presence.h"

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "device/vendor_call.h"
#include "plugin/cardlink_SDT.h"

namespace sdt_read {

class CardPresence : public ItfCardPresence {
 public:
  explicit CardPresence(CCardReader_SDT* reader) : reader_(reader) {}

  int probeCard(unsigned char chip[8], int* code) override {
    *code = 0;
    // The libraries stay bound while the probe calls them, as for a read.
    sdt_plugin::UseGate::Use use(&reader_->m_useGate);
    ACE_Guard<ACE_Thread_Mutex> guard(reader_->m_deviceLock);
    // As for a read: a reader without a port calls nothing, and an unbound one is refused by
    // its null entries.
    if (!sdt_device::PassesPortTest(reader_->port)) return -1;
    const SdtEntryTable& entries = reader_->m_entries;
    unsigned char findInfo[4] = {0};
    *code = sdt_device::CallSdt(entries.SDT_StartFindIDCard, reader_->port, findInfo,
                                reader_->m_openinif);
    // A reader that does not say "card" or "no card" to the find is not asked to select.
    if (*code != kSdtCardFound && *code != kSdtNoCard) return -1;
    const bool found = *code == kSdtCardFound;
    // The select is asked after "no card" too: a reader may not find again a card that lies
    // still after it was selected, and yet that card answers the select.
    unsigned char selectInfo[8] = {0};
    const int selected = sdt_device::CallSdt(entries.SDT_SelectIDCard, reader_->port, selectInfo,
                                             reader_->m_openinif);
    if (selected == kSdtSuccess) {
      *code = selected;
      std::memcpy(chip, selectInfo, sizeof selectInfo);
      return 1;
    }
    if (!found) return 0;
    *code = selected;
    return -1;
  }

 private:
  CCardReader_SDT* reader_;
};

namespace {

std::mutex g_presenceMutex;

// Made by the first reader's constructor, so that it is destroyed after the module's
// registrar, whose reader removes its own at unload.
std::map<CCardReader_SDT*, std::unique_ptr<CardPresence>>& Presences() {
  static std::map<CCardReader_SDT*, std::unique_ptr<CardPresence>> presences;
  return presences;
}

}  // namespace

void AddCardPresence(CCardReader_SDT* reader) {
  auto presence = std::make_unique<CardPresence>(reader);
  reader->addFuncInfo(static_cast<IFunction*>(presence.get()));
  std::lock_guard<std::mutex> lock(g_presenceMutex);
  Presences()[reader] = std::move(presence);
}

void RemoveCardPresence(CCardReader_SDT* reader) {
  std::unique_ptr<CardPresence> presence;
  {
    std::lock_guard<std::mutex> lock(g_presenceMutex);
    auto found = Presences().find(reader);
    if (found == Presences().end()) return;
    presence = std::move(found->second);
    Presences().erase(found);
  }
  reader->removeFuncInfo(static_cast<IFunction*>(presence.get()));
}

}  // namespace sdt_read
