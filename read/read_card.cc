// The read-card flow: under the device lock, one identity read handed back as the 13-string
// record, the photo filed under the card's number, the configured reopen, pause and reset,
// then the serial-number step and the notification, or the IC-number step.
#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <cstdio>
#include <cstring>

#include "host/person_info.h"
#include "host/utility.h"
#include "init/device_config.h"
#include "plugin/cardlink_SDT.h"
#include "plugin/conventions.h"
#include "read/id_number.h"

namespace {

// A field of the host record as text, never longer than the field itself.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

bool CCardReader_SDT::readCard(std::vector<std::string>& out, HW_CARD_TYPE type, bool promptError,
                               int readSN) {
  Trace("CCardReader_SDT::readCard ========>准备读取身份证信息, type=%d,promptError=%d, readSN=%d",
        static_cast<int>(type), promptError ? 1 : 0, readSN);
  // Held for the whole read, listeners included; released on every way out. When the acquire
  // fails the read goes on unlocked and the guard releases nothing.
  ACE_Guard<ACE_Thread_Mutex> guard(m_deviceLock);

  if (type != HW_CARD_2ND_ID) {
    if (promptError) {
      AllMessageBox(sdt_conventions::OperatorText(419, "指定的硬件不支持这种卡类型！"), 0, 0);
    }
    return false;
  }

  if (sdt_config::OpenWhenEachRead() != 0) {
    CloseCardReader();
    const long opened = OpenCardReader(port, 4);
    Trace("CCardReader_SDT::readCard OpenCardReader=%ld", opened);
  }

  PERSONINFOA record;
  bool success = GetPersonMsgA(&record, "photo.bmp") == 0;
  if (success) {
    record.toLocal();
    out.push_back(FieldText(record.name));
    out.push_back(FieldText(record.sex));
    out.push_back(FieldText(record.nation));
    out.push_back(FieldText(record.birthday));
    out.push_back(FieldText(record.cardId));
    out.push_back(FieldText(record.address));
    out.push_back(FieldText(record.police));
    out.push_back(FieldText(record.validStart));
    out.push_back(FieldText(record.validEnd));
    out.push_back(FieldText(record.newestAddress));
    // The fields of the other cards without a place above; empty on a resident card.
    out.push_back(FieldText(record.extra1));
    out.push_back(FieldText(record.extra2));
    if (out.size() < 13) out.resize(13);
    // The card's number comes from the card; only one of its card type's form may name a file.
    // Otherwise no photo is filed, the head-file name is emptied so that nobody takes the
    // previous holder's photo for this one, and the unfiled photo is removed.
    if (sdt_read::IsWellFormedCardNumber(FieldText(record.cardType), out[4])) {
      std::snprintf(m_headFileName, sizeof m_headFileName, "img\\P%s.bmp", out[4].c_str());
      pnxMoveFile("photo.bmp", m_headFileName, true);
    } else {
      std::memset(m_headFileName, 0, sizeof m_headFileName);
      std::remove("photo.bmp");
    }
    UpdateLastSuccessTime(nullptr);
  } else if (promptError) {
    AllMessageBox(sdt_conventions::OperatorText(
                      489, "二代身份证读卡器读卡失败，请插入证件或者取出证件再重新插入！"),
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
    if (unitsDigit != 0) success = Read2ndSN(out, unitsDigit, promptError);
    if (success) NotifySecondRead(out);
  }
  if (!success && tensDigit != 0) ReadIcCard();
  return success;
}
