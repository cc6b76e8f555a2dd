// The identity message read: find and select the card, read its text, photo and additional
// messages, have the host parse them, and decode the photo to a bitmap.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "cards/card_kinds.h"
#include "device/result_codes.h"
#include "device/vendor_call.h"
#include "host/person_info.h"
#include "host/utility.h"
#include "plugin/cardlink_SDT.h"
#include "read/id_number.h"
#include "read/identity_read.h"
#include "read/working_files.h"

namespace {

using sdt_device::kCardTypeRefused;
using sdt_device::kForeign2023Refused;
using sdt_device::kParseFailed;
using sdt_device::kPhotoFileFailed;
using sdt_device::kWorkingFolderBusy;

constexpr char kPhotoMessageFile[] = "zp.wlt";
constexpr char kDecodedPhotoFile[] = "zp.bmp";
// Whether the trace has said that the working folder keeps no modes.
std::atomic<bool> g_modeNotKeptTraced{false};

// Whether the host's parser filled the record with this card. Its result says nothing (hosts
// return what they like), so the record itself is judged: after the host's conversion, its
// number (without the padding of the host's field) must be the card's own, as the text message
// holds it, in the form of its card type.
// A record left empty, unconverted or parsed with another card's layout fails. The conversion
// runs on a copy: the caller converts its record itself, once. No record holds no card.
bool RecordHoldsCard(const PERSONINFOA* record, const sdt_read::CardMessage& card) {
  if (record == nullptr) return false;
  PERSONINFOA local(*record);
  local.toLocal();
  const std::string number = sdt_read::NumberInField(local.cardId, sizeof local.cardId);
  return number == card.number && sdt_read::IsWellFormedCardNumber(card.cardType, number);
}

}  // namespace

long CCardReader_SDT::GetPersonMsgA(PERSONINFOA* info, const char* photoPath) {
  sdt_plugin::UseGate::Use use(&m_useGate);
  // Called on its own, the read keeps the working folder only while it runs.
  sdt_read::WorkingFolderLock workingFolder;
  sdt_read::IdentityRead read;
  return ReadPersonMsg(info, photoPath, &workingFolder, &read);
}

long CCardReader_SDT::ReadPersonMsg(PERSONINFOA* info, const char* photoPath,
                                    sdt_read::WorkingFolderLock* workingFolder,
                                    sdt_read::IdentityRead* read) {
  *read = sdt_read::IdentityRead();
  unsigned char findInfo[kSdtFindInfoSize];
  unsigned char selectInfo[kSdtSelectInfoSize];
  unsigned char text[kSdtTextBufferSize];
  unsigned int textLength = 0;
  unsigned char photo[kSdtPhotoBufferSize];
  unsigned int photoLength = 0;
  unsigned char additional[kSdtAdditionalSize];
  unsigned int additionalLength = 0;
  int tries = 0;
  std::memset(findInfo, 0, sizeof findInfo);
  std::memset(selectInfo, 0, sizeof selectInfo);
  std::memset(text, 0, sizeof text);
  std::memset(photo, 0, sizeof photo);
  std::memset(additional, 0, sizeof additional);

  // No path for the photo is no read: refused like a port outside the numbering, before any
  // vendor call, with no notice and the last result as it was.
  if (photoPath == nullptr || !sdt_device::PassesPortTest(port)) return -1;

  // A vendor result with its text and success flag; the text is looked up only when debug is on.
  auto traceResult = [this](const char* format, int result) {
    if (m_debug != 0) Trace(format, result, GetErrorInfo(result), result == kSdtSuccess ? 1 : 0);
  };

  int result = 0;
  bool selected = false;
  do {
    // A negative delay would reach Sleep as a wait of weeks (on Windows, forever): no sleep.
    if (m_tryFindCardDelay > 0) Sleep(static_cast<DWORD>(m_tryFindCardDelay));
    result = sdt_device::CallSdt(m_entries.SDT_StartFindIDCard, port, findInfo, m_openinif);
    traceResult("CCardReader_SDT::GetPersonMsgA 寻卡 return iRet=%d(%s), success=%d", result);
    if (result == kSdtCardFound) {
      result = sdt_device::CallSdt(m_entries.SDT_SelectIDCard, port, selectInfo, m_openinif);
      traceResult("CCardReader_SDT::GetPersonMsgA 选卡 return iRet=%d(%s), success=%d", result);
      if (result == kSdtSuccess) {
        selected = true;
        break;
      }
    } else if (result == kSdtSamWantsReset) {
      sdt_device::CallSdt(m_entries.SDT_ResetSAM, port, m_openinif);
    }
    ++tries;
  } while (tries < m_tryFindCardCount);

  // A find result of 144 on the last try is taken like a successful select.
  if (!selected && result != kSdtSuccess) {
    m_lastResult = result;
    if (result != kSdtNoCard) AllMessageBox(1, GetErrorInfo(result), 0, 0);
    return -1;
  }

  result = sdt_device::CallSdt(m_entries.SDT_ReadBaseMsg, port, text, &textLength, photo,
                               &photoLength, m_openinif);
  traceResult("CCardReader_SDT::GetPersonMsgA 读基本信息 return iRet=%d(%s), success=%d", result);
  if (result != kSdtSuccess) {
    m_lastResult = result;
    AllMessageBox(1, GetErrorInfo(result), 0, 0);
    return -1;
  }

  // A card without additional data fails this call; the read goes on regardless.
  result = sdt_device::CallSdt(m_entries.SDT_ReadNewAppMsg, port, additional, &additionalLength,
                               m_openinif);
  if (m_debug != 0) {
    Trace(
        "CCardReader_SDT::GetPersonMsgA 读附加信息 return iRet=%d(%s), "
        "无数据时会返回失败，可忽略",
        result, GetErrorInfo(result));
    Trace("CCardReader_SDT::GetPersonMsgA 解码文本");
  }

  // The library reports lengths; no byte past a buffer is ever used.
  textLength = std::min(textLength, kSdtTextBufferSize);
  photoLength = std::min(photoLength, kSdtPhotoBufferSize);
  additionalLength = std::min(additionalLength, kSdtAdditionalSize);

  // The host parses the messages into the record; whatever it returns, the record and the
  // card's own text message decide. A card that is recognised but not read here says which
  // card it is, so that the operator knows why it cannot be read; a record that does not hold
  // the card must never reach the caller or name a photo.
  Parse2ndMsg(info, text, static_cast<int>(textLength), additional,
              static_cast<int>(additionalLength), photo, static_cast<int>(photoLength), 0);
  read->card = sdt_read::ReadCardMessage(text, textLength);
  if (read->card.kind == sdt_read::CardKind::kForeign2023) {
    m_lastResult = kForeign2023Refused;
    AllMessageBox(1, GetErrorInfo(kForeign2023Refused), 0, 0);
    return -1;
  }
  // A kind whose layout is not known is refused like a type nobody knows.
  const card_kinds::CardKindFacts* kind = card_kinds::FactsOf(read->card.kind);
  if (kind == nullptr || !kind->layoutKnown()) {
    m_lastResult = kCardTypeRefused;
    const std::string notice =
        std::string(GetErrorInfo(kCardTypeRefused)) + " (" + read->card.cardType + ")";
    AllMessageBox(1, notice.c_str(), 0, 0);
    return -1;
  }
  if (!RecordHoldsCard(info, read->card)) {
    m_lastResult = kParseFailed;
    AllMessageBox(1, GetErrorInfo(kParseFailed), 0, 0);
    return -1;
  }

  // A working folder that cannot be written fails as the photo message file does, whichever
  // step finds it; only a folder that another read holds is reported as busy.
  auto photoFileFailed = [this] {
    m_lastResult = kPhotoFileFailed;
    AllMessageBox(1, GetErrorInfo(kPhotoFileFailed), 0, 0);
    return -1;
  };
  // Reads that share the working folder, in this process or in another, use its fixed names
  // one after the other: the lock is held from here until the caller has filed the photo.
  switch (workingFolder->Acquire(sdt_read::kWorkingFolderWaitMs)) {
    case sdt_read::WorkingFolderLock::Outcome::kAcquired:
      break;
    case sdt_read::WorkingFolderLock::Outcome::kHeldElsewhere:
      m_lastResult = kWorkingFolderBusy;
      AllMessageBox(1, GetErrorInfo(kWorkingFolderBusy), 0, 0);
      return -1;
    case sdt_read::WorkingFolderLock::Outcome::kUnusable:
      return photoFileFailed();
  }
  // Nothing that an earlier read left, or that someone planted, may pass for this holder's
  // photo: the working files go first, and the photo message is created afresh, never written
  // through a link or into a file that was there. A short write or a failed close leaves no
  // usable photo file: the same failure as a file that cannot be created. The caller's photo
  // path is left alone until a photo decoded here replaces it.
  sdt_read::RemoveWorkingFile(kDecodedPhotoFile);
  if (!sdt_read::RemoveWorkingFile(kPhotoMessageFile) ||
      !sdt_read::CreateWorkingFile(kPhotoMessageFile, photo, photoLength)) {
    workingFolder->Release();  // before the notice waits for the operator
    return photoFileFailed();
  }

  char photoFile[sizeof kPhotoMessageFile];
  std::memcpy(photoFile, kPhotoMessageFile, sizeof photoFile);
  const int decoded =
      sdt_device::CallEntry(m_entries.GetBmp, sdt_device::kRefusedGetBmpCode, photoFile,
                            sdt_device::IsUsbPort(port) ? kGetBmpUsbMode : kGetBmpSerialMode);
  m_lastResult = decoded == kGetBmpSuccess ? kSdtSuccess : decoded;
  // Only a bitmap that this decode wrote, as a plain file, moves on, readable by its owner
  // only whatever mode the decoder gave it (a holder's photo is personal data); whatever else
  // lies under the name (a failed decode's remains, a link) is removed. On a file system that
  // keeps no modes the photo moves on as it is, and the trace says so once in the process.
  // Whether it reached the caller's path is judged by what is there afterwards, not by what
  // the host's move returns. Anything but a plain file at that path (a link, say) is taken
  // away first, so that the move never writes through it. Nothing of the decode stays once
  // the read is over.
  int refusal = 0;
  const sdt_read::OwnerOnly owner = decoded == kGetBmpSuccess
                                        ? sdt_read::KeepToOwner(kDecodedPhotoFile, &refusal)
                                        : sdt_read::OwnerOnly::kRefused;
  if (owner == sdt_read::OwnerOnly::kModeNotKept && m_debug != 0 &&
      !g_modeNotKeptTraced.exchange(true)) {
    Trace("CCardReader_SDT::GetPersonMsgA 工作目录的文件系统不保存文件权限, 相片照常归档 errno=%d",
          refusal);
  }
  if (owner != sdt_read::OwnerOnly::kRefused) {
    const sdt_read::PhotoDigest bitmap = sdt_read::DigestOf(kDecodedPhotoFile);
    if (bitmap.taken) {
      if (!sdt_read::IsRegularWorkingFile(photoPath)) sdt_read::RemoveWorkingFile(photoPath);
      pnxMoveFile(kDecodedPhotoFile, photoPath, true);
      if (sdt_read::HoldsPhoto(photoPath, bitmap)) read->photo = bitmap;
    }
  }
  sdt_read::RemoveWorkingFile(kDecodedPhotoFile);
  return decoded == kGetBmpSuccess ? 0 : -1;
}
