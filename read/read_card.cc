// The reader's readCard: under the device lock, the steps of read/read_card_steps.h around one
// identity read, the photo filed under the card's number.
#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <cstddef>

#include "cards/card_kinds.h"
#include "host/person_info.h"
#include "init/device_config.h"
#include "plugin/cardlink_SDT.h"
#include "read/id_number.h"
#include "read/identity_read.h"
#include "read/identity_steps.h"
#include "read/read_card_steps.h"
#include "read/working_files.h"

bool CCardReader_SDT::readCard(std::vector<std::string>& out, HW_CARD_TYPE type, bool promptError,
                               int readSN) {
  // The libraries and the port stay in place until the read is over, whatever another thread
  // terminates meanwhile (taken before the trace: an initialisation sets debug).
  sdt_plugin::UseGate::Use use(&m_useGate);
  sdt_read::ReadReport report(&m_lastResult, m_debug);
  report.Trace(
      "CCardReader_SDT::readCard ========>准备读取身份证信息, type=%d,promptError=%d, readSN=%d",
      static_cast<int>(type), promptError ? 1 : 0, readSN);
  // Held for the whole read, listeners included; released on every way out. When the acquire
  // fails the read goes on unlocked and the guard releases nothing.
  ACE_Guard<ACE_Thread_Mutex> guard(m_deviceLock);
  if (!sdt_read::AcceptCardType(type, promptError)) return false;
  const sdt_device::PortState ports{&m_entries, &port, &m_lastResult, m_openinif, m_debug};
  sdt_read::ReopenBeforeRead(sdt_config::OpenWhenEachRead(), ports, report);

  // The head-file name stays as it is until this read reaches its photo: a read that fails
  // before it leaves the previous read's name; one that reaches it sets or empties the name.
  PERSONINFOA record;
  // Taken by the identity read before it writes the photo message, held until the photo has
  // been filed, released on every way out.
  sdt_read::WorkingFolderLock workingFolder;
  sdt_read::IdentityRead identity;
  bool success =
      ReadPersonMsg(&record, sdt_read::kPhotoWorkingFile, &workingFolder, &identity) == 0;
  size_t first = out.size();
  bool photoFiled = false;
  if (success) {
    first = sdt_read::AppendRecord(&record, identity.card, &out);
    // The texts reach the caller as the host's fields hold them; the photo is named by the
    // number without their padding, as the parse was judged by it.
    photoFiled = FilePhoto(identity, sdt_read::NumberInField(record.cardId, sizeof record.cardId));
    UpdateLastSuccessTime(nullptr);
  }
  // The working folder is free before anything waits for the operator.
  workingFolder.Release();
  sdt_read::TellReadResult(success, photoFiled, promptError, &report);
  sdt_read::PauseAfterRead(success, m_readDelay, report);
  sdt_read::ResetAfterRead(sdt_config::ResetAfterRead(DevConfigFile()), ports, report);

  const sdt_read::ReadSnOptions options(readSN);
  if (success && options.readsSerialNumber()) {
    success = Read2ndSN(out[first + card_kinds::PlaceOf(card_kinds::ReadString::kSerialNumber)],
                        options.unitsDigit, promptError);
  }
  if (success) {
    sdt_read::NotifyThisRead(
        out, first, [this](std::vector<std::string>& strings) { NotifySecondRead(strings); });
  }
  if (!success && options.readsIcCardAfterFailure()) ReadIcCard();
  return success;
}

bool CCardReader_SDT::FilePhoto(const sdt_read::IdentityRead& read, const std::string& number) {
  std::string headFile;
  const bool filed = sdt_read::FilePhoto(read, number, &headFile);
  SetHeadFileName(headFile);
  return filed;
}
