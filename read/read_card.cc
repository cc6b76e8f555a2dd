// The read-card flow: under the device lock, one identity read handed back as the 13-string
// record, the photo filed under the card's number, the configured reopen, pause and reset,
// then the serial-number step and the notification, or the IC-number step.
#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <cstddef>

#include "cards/card_kinds.h"
#include "device/module_texts.h"
#include "device/result_codes.h"
#include "host/person_info.h"
#include "host/utility.h"
#include "init/device_config.h"
#include "plugin/cardlink_SDT.h"
#include "plugin/conventions.h"
#include "read/id_number.h"
#include "read/identity_read.h"
#include "read/identity_steps.h"
#include "read/working_files.h"

bool CCardReader_SDT::readCard(std::vector<std::string>& out, HW_CARD_TYPE type, bool promptError,
                               int readSN) {
  // The libraries and the port stay in place until the read is over, whatever another thread
  // terminates meanwhile (taken before the trace: an initialisation sets debug).
  sdt_plugin::UseGate::Use use(&m_useGate);
  Trace("CCardReader_SDT::readCard ========>准备读取身份证信息, type=%d,promptError=%d, readSN=%d",
        static_cast<int>(type), promptError ? 1 : 0, readSN);
  // Held for the whole read, listeners included; released on every way out. When the acquire
  // fails the read goes on unlocked and the guard releases nothing.
  ACE_Guard<ACE_Thread_Mutex> guard(m_deviceLock);

  if (type != HW_CARD_2ND_ID) {
    if (promptError) {
      AllMessageBox(sdt_conventions::OperatorText(sdt_texts::kCardTypeUnsupported.number,
                                                  sdt_texts::kCardTypeUnsupported.defaultText),
                    0, 0);
    }
    return false;
  }

  if (sdt_config::OpenWhenEachRead() != 0) {
    CloseCardReader();
    const long opened = OpenCardReader(port, 4);
    Trace("CCardReader_SDT::readCard OpenCardReader=%ld", opened);
  }

  // The head-file name stays as it is until this read reaches its photo: a read that fails
  // before it leaves the previous read's name; one that reaches it sets or empties the name.
  PERSONINFOA record;
  // Taken by the identity read before it writes the photo message, held until the photo has
  // been filed, released on every way out.
  sdt_read::WorkingFolderLock workingFolder;
  sdt_read::IdentityRead identity;
  bool success =
      ReadPersonMsg(&record, sdt_read::kPhotoWorkingFile, &workingFolder, &identity) == 0;
  // This read's record begins after whatever the caller's vector already held.
  const size_t first = out.size();
  bool photoFiled = false;
  if (success) {
    record.toLocal();
    const std::vector<std::string> strings = sdt_read::RecordStrings(record, identity.card);
    out.insert(out.end(), strings.begin(), strings.end());
    // The texts reach the caller as the host's fields hold them; the photo is named by the
    // number without their padding, as the parse was judged by it.
    photoFiled = FilePhoto(identity, sdt_read::NumberInField(record.cardId, sizeof record.cardId));
    UpdateLastSuccessTime(nullptr);
  }
  // The working folder is free before anything waits for the operator.
  workingFolder.Release();
  // A photo that could not be filed is told like every other failure of the read: by a
  // notice only when the caller asked for notices, always by the empty head-file name and the
  // last result.
  if (success && !photoFiled) {
    m_lastResult = sdt_device::kPhotoNotFiled;
    if (promptError) AllMessageBox(1, GetErrorInfo(sdt_device::kPhotoNotFiled), 0, 0);
  } else if (!success && promptError) {
    AllMessageBox(sdt_conventions::OperatorText(sdt_texts::kReadFailed.number,
                                                sdt_texts::kReadFailed.defaultText),
                  0, 0);
  }
  Trace("CCardReader_SDT::readCard GetPersonMsgA success=%d, will sleep=%d", success ? 1 : 0,
        m_readDelay);

  // As before each find try, a negative pause is no pause rather than an endless one.
  if (m_readDelay > 0) Sleep(static_cast<DWORD>(m_readDelay));

  if (sdt_config::ResetAfterRead(DevConfigFile()) != 0) {
    const long reset = ResetCardReader(port);
    Trace("CCardReader_SDT::readCard ResetCardReader(port=%d) return=%ld", port, reset);
  }

  // C semantics: a negative readSN gives negative digits, which count as non-zero.
  const int unitsDigit = readSN % 10;
  const int tensDigit = readSN / 10;
  if (success) {
    if (unitsDigit != 0) {
      success = Read2ndSN(out[first + card_kinds::PlaceOf(card_kinds::ReadString::kSerialNumber)],
                          unitsDigit, promptError);
    }
    if (success) {
      // Listeners get this read's 13 strings: the caller's vector itself when it held nothing
      // before, else a copy of the record.
      if (first == 0) {
        NotifySecondRead(out);
      } else {
        std::vector<std::string> thisRead(out.begin() + static_cast<std::ptrdiff_t>(first),
                                          out.end());
        NotifySecondRead(thisRead);
      }
    }
  }
  if (!success && tensDigit != 0) ReadIcCard();
  return success;
}

bool CCardReader_SDT::FilePhoto(const sdt_read::IdentityRead& read, const std::string& number) {
  std::string headFile;
  const bool filed = sdt_read::FilePhoto(read, number, &headFile);
  SetHeadFileName(headFile);
  return filed;
}
