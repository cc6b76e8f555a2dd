// The identity message read in its steps (read/identity_steps.h).
#include "read/identity_steps.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cards/card_kinds.h"
#include "device/result_codes.h"
#include "device/vendor_call.h"
#include "host/utility.h"
#include "platform/windows_api.h"
#include "read/id_number.h"

namespace sdt_read {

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
bool RecordHoldsCard(const PERSONINFOA* record, const CardMessage& card) {
  if (record == nullptr) return false;
  PERSONINFOA local(*record);
  local.toLocal();
  const std::string number = NumberInField(local.cardId, sizeof local.cardId);
  return number == card.number && IsWellFormedCardNumber(card.cardType, number);
}

// A field of the host record as text, never longer than the field itself.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// The validity end shares 20 bytes of the record with data that the module does not read: its
// text is the NUL-terminated text within those 20 bytes, however much of them the host fills.
constexpr size_t kValidityEndBytes = 20;
static_assert(offsetof(PERSONINFOA, newestAddress) - offsetof(PERSONINFOA, validEnd) ==
                  kValidityEndBytes,
              "the validity end and the data after it take 20 bytes");
std::string ValidityEndText(const PERSONINFOA& record) {
  const char* text = reinterpret_cast<const char*>(&record) + offsetof(PERSONINFOA, validEnd);
  return std::string(text, strnlen(text, kValidityEndBytes));
}

}  // namespace

void ReadReport::Fail(int code) { Fail(code, sdt_device::ResultText(code)); }

void ReadReport::Fail(int code, const std::string& notice) {
  *lastResult_ = code;
  AllMessageBox(1, notice, 0, 0);
}

void ReadReport::TraceResult(const char* format, int result) const {
  if (debug_ != 0) {
    Trace(format, result, sdt_device::ResultText(result), result == kSdtSuccess ? 1 : 0);
  }
}

bool FindAndSelect(const ReadSetup& setup, ReadReport* report) {
  unsigned char findInfo[kSdtFindInfoSize];
  unsigned char selectInfo[kSdtSelectInfoSize];
  std::memset(findInfo, 0, sizeof findInfo);
  std::memset(selectInfo, 0, sizeof selectInfo);
  const SdtEntryTable& entries = *setup.entries;
  int result = 0;
  int tries = 0;
  do {
    // A negative delay would reach Sleep as a wait of weeks (on Windows, forever): no sleep.
    if (setup.tryFindCardDelay > 0) Sleep(static_cast<DWORD>(setup.tryFindCardDelay));
    result = sdt_device::CallSdt(entries.SDT_StartFindIDCard, setup.port, findInfo, setup.openinif);
    report->TraceResult("CCardReader_SDT::GetPersonMsgA 寻卡 return iRet=%d(%s), success=%d",
                        result);
    if (result == kSdtCardFound) {
      result =
          sdt_device::CallSdt(entries.SDT_SelectIDCard, setup.port, selectInfo, setup.openinif);
      report->TraceResult("CCardReader_SDT::GetPersonMsgA 选卡 return iRet=%d(%s), success=%d",
                          result);
      if (result == kSdtSuccess) return true;
    } else if (result == kSdtSamWantsReset) {
      sdt_device::CallSdt(entries.SDT_ResetSAM, setup.port, setup.openinif);
    }
    ++tries;
  } while (tries < setup.tryFindCardCount);

  // A find result of 144 on the last try is taken like a successful select.
  if (result == kSdtSuccess) return true;
  if (result == kSdtNoCard) {
    report->SetResult(result);
  } else {
    report->Fail(result);
  }
  return false;
}

bool ReadMessages(const ReadSetup& setup, CardMessages* messages, ReadReport* report) {
  const SdtEntryTable& entries = *setup.entries;
  int result = sdt_device::CallSdt(entries.SDT_ReadBaseMsg, setup.port, messages->text,
                                   &messages->textLength, messages->photo, &messages->photoLength,
                                   setup.openinif);
  report->TraceResult("CCardReader_SDT::GetPersonMsgA 读基本信息 return iRet=%d(%s), success=%d",
                      result);
  if (result != kSdtSuccess) {
    report->Fail(result);
    return false;
  }

  // A card without additional data fails this call; the read goes on regardless.
  result = sdt_device::CallSdt(entries.SDT_ReadNewAppMsg, setup.port, messages->additional,
                               &messages->additionalLength, setup.openinif);
  if (report->debug()) {
    report->Trace(
        "CCardReader_SDT::GetPersonMsgA 读附加信息 return iRet=%d(%s), "
        "无数据时会返回失败，可忽略",
        result, sdt_device::ResultText(result));
    report->Trace("CCardReader_SDT::GetPersonMsgA 解码文本");
  }

  // The library reports lengths; no byte past a buffer is ever used.
  messages->textLength = std::min(messages->textLength, kSdtTextBufferSize);
  messages->photoLength = std::min(messages->photoLength, kSdtPhotoBufferSize);
  messages->additionalLength = std::min(messages->additionalLength, kSdtAdditionalSize);
  return true;
}

bool JudgeCard(const CardMessages& messages, PERSONINFOA* record, CardMessage* card,
               ReadReport* report) {
  // The host parses the messages into the record; whatever it returns, the record and the
  // card's own text message decide. A card that is recognised but not read here says which
  // card it is, so that the operator knows why it cannot be read; a record that does not hold
  // the card must never reach the caller or name a photo.
  Parse2ndMsg(record, messages.text, static_cast<int>(messages.textLength), messages.additional,
              static_cast<int>(messages.additionalLength), messages.photo,
              static_cast<int>(messages.photoLength), 0);
  *card = ReadCardMessage(messages.text, messages.textLength);
  if (card->kind == CardKind::kForeign2023) {
    report->Fail(kForeign2023Refused);
    return false;
  }
  // A kind whose layout is not known is refused like a type nobody knows.
  const card_kinds::CardKindFacts* kind = card_kinds::FactsOf(card->kind);
  if (kind == nullptr || !kind->layoutKnown()) {
    report->Fail(kCardTypeRefused, std::string(sdt_device::ResultText(kCardTypeRefused)) + " (" +
                                       card->cardType + ")");
    return false;
  }
  if (!RecordHoldsCard(record, *card)) {
    report->Fail(kParseFailed);
    return false;
  }
  return true;
}

bool TakeWorkingFolder(WorkingFolderLock* workingFolder, ReadReport* report) {
  // Reads that share the working folder, in this process or in another, use its fixed names
  // one after the other. A working folder that cannot be written fails as the photo message
  // file does, whichever step finds it; only a folder that another read holds is reported as
  // busy.
  switch (workingFolder->Acquire(kWorkingFolderWaitMs)) {
    case WorkingFolderLock::Outcome::kAcquired:
      return true;
    case WorkingFolderLock::Outcome::kHeldElsewhere:
      report->Fail(kWorkingFolderBusy);
      return false;
    case WorkingFolderLock::Outcome::kUnusable:
      break;
  }
  report->Fail(kPhotoFileFailed);
  return false;
}

bool WritePhotoMessage(const CardMessages& messages, WorkingFolderLock* workingFolder,
                       ReadReport* report) {
  // Nothing that an earlier read left, or that someone planted, may pass for this holder's
  // photo: the working files go first, and the photo message is created afresh, never written
  // through a link or into a file that was there. A short write or a failed close leaves no
  // usable photo file: the same failure as a file that cannot be created. The caller's photo
  // path is left alone until a photo decoded here replaces it.
  RemoveWorkingFile(kDecodedPhotoFile);
  if (RemoveWorkingFile(kPhotoMessageFile) &&
      CreateWorkingFile(kPhotoMessageFile, messages.photo, messages.photoLength)) {
    return true;
  }
  workingFolder->Release();  // before the notice waits for the operator
  report->Fail(kPhotoFileFailed);
  return false;
}

bool DecodePhoto(const ReadSetup& setup, const char* photoPath, PhotoDigest* photo,
                 ReadReport* report) {
  char photoFile[sizeof kPhotoMessageFile];
  std::memcpy(photoFile, kPhotoMessageFile, sizeof photoFile);
  const int decoded =
      sdt_device::CallEntry(setup.entries->GetBmp, sdt_device::kRefusedGetBmpCode, photoFile,
                            sdt_device::IsUsbPort(setup.port) ? kGetBmpUsbMode : kGetBmpSerialMode);
  report->SetResult(decoded == kGetBmpSuccess ? kSdtSuccess : decoded);
  // Only a bitmap that this decode wrote, as a plain file, moves on, readable by its owner
  // only whatever mode the decoder gave it (a holder's photo is personal data); whatever else
  // lies under the name (a failed decode's remains, a link) is removed. On a file system that
  // keeps no modes the photo moves on as it is, and the trace says so once in the process.
  // Whether it reached the caller's path is judged by what is there afterwards, not by what
  // the host's move returns. Anything but a plain file at that path (a link, say) is taken
  // away first, so that the move never writes through it. Nothing of the decode stays once
  // the read is over.
  // The bitmap is opened once: its digest keeps it open where the platform can, and its mode
  // is set on that same open file.
  PhotoDigest bitmap;
  if (decoded == kGetBmpSuccess) bitmap = DigestOf(kDecodedPhotoFile);
  int refusal = 0;
  OwnerOnly owner = OwnerOnly::kRefused;
  if (bitmap.file.open()) {
    owner = KeepOpenFileToOwner(bitmap.file.handle(), &refusal);
  } else if (bitmap.taken) {
    owner = KeepToOwner(kDecodedPhotoFile, &refusal);
  }
  if (owner == OwnerOnly::kModeNotKept && report->debug() && !g_modeNotKeptTraced.exchange(true)) {
    report->Trace(
        "CCardReader_SDT::GetPersonMsgA 工作目录的文件系统不保存文件权限, 相片照常归档 errno=%d",
        refusal);
  }
  // A move that renamed took the name away with the file: no file is left there to remove.
  bool renamed = false;
  if (owner != OwnerOnly::kRefused) {
    RemoveUnlessRegular(photoPath);
    pnxMoveFile(kDecodedPhotoFile, photoPath, true);
    if (HoldsPhoto(photoPath, bitmap, &renamed)) *photo = std::move(bitmap);
  }
  if (!renamed) RemoveWorkingFile(kDecodedPhotoFile);
  return decoded == kGetBmpSuccess;
}

std::vector<std::string> RecordStrings(const PERSONINFOA& record, const CardMessage& card) {
  using card_kinds::PlaceOf;
  using card_kinds::ReadString;
  std::vector<std::string> strings(card_kinds::kReadStringCount);
  // A foreign card need not carry a Chinese name (a field of blanks holds none); its holder is
  // then named by the field that its kind names for that (the English name), which a host
  // that takes elements 10 and 11 to be empty would never look at.
  std::string name = FieldText(record.name);
  if (name.find_first_not_of(' ') == std::string::npos) name = card.holderNameWhenBlank;
  strings[PlaceOf(ReadString::kName)] = name;
  strings[PlaceOf(ReadString::kSex)] = FieldText(record.sex);
  strings[PlaceOf(ReadString::kNation)] = FieldText(record.nation);
  strings[PlaceOf(ReadString::kBirthDate)] = FieldText(record.birthday);
  strings[PlaceOf(ReadString::kNumber)] = FieldText(record.cardId);
  strings[PlaceOf(ReadString::kAddress)] = FieldText(record.address);
  strings[PlaceOf(ReadString::kAuthority)] = FieldText(record.police);
  strings[PlaceOf(ReadString::kValidStart)] = FieldText(record.validStart);
  strings[PlaceOf(ReadString::kValidEnd)] = ValidityEndText(record);
  strings[PlaceOf(ReadString::kNewestAddress)] = FieldText(record.newestAddress);
  // The fields of the other cards that the record has no place for, as the module read them
  // from the card's text message; empty on a resident card.
  strings[PlaceOf(ReadString::kExtra1)] = card.extra1;
  strings[PlaceOf(ReadString::kExtra2)] = card.extra2;
  return strings;
}

bool FilePhoto(const IdentityRead& read, const std::string& number, std::string* headFile) {
  // The card's number comes from the card: only one of its card type's form may name a file.
  // The photo is filed only when this read's identity read put its photo in place, and it is
  // filed when that photo is at the destination afterwards, whatever the host's move returned.
  if (read.photo.taken && IsWellFormedCardNumber(read.card.cardType, number)) {
    const std::string filed = RQString::Format("img\\P%s.bmp", number.c_str());
    pnxMoveFile(kPhotoWorkingFile, filed, true);
    bool renamed = false;
    if (HoldsPhoto(filed.c_str(), read.photo, &renamed)) {
      *headFile = filed;
      // A move that copied may leave the working file behind; it is filed now. One that
      // renamed left nothing under the name.
      if (!renamed) RemoveWorkingFile(kPhotoWorkingFile);
      return true;
    }
  }
  // No caller is told of a photo that is not there, and no unfiled photo stays behind to be
  // taken for the next holder's.
  headFile->clear();
  RemoveWorkingFile(kPhotoWorkingFile);
  return false;
}

long ReadIdentity(const ReadSetup& setup, PERSONINFOA* record, const char* photoPath,
                  WorkingFolderLock* workingFolder, IdentityRead* read, ReadReport* report) {
  *read = IdentityRead();
  // No path for the photo is no read: refused like a port outside the numbering, before any
  // vendor call, with no notice and the last result as it was.
  if (photoPath == nullptr || !sdt_device::PassesPortTest(setup.port)) return -1;
  if (!FindAndSelect(setup, report)) return -1;
  CardMessages messages;
  std::memset(&messages, 0, sizeof messages);
  if (!ReadMessages(setup, &messages, report)) return -1;
  if (!JudgeCard(messages, record, &read->card, report)) return -1;
  if (!TakeWorkingFolder(workingFolder, report)) return -1;
  if (!WritePhotoMessage(messages, workingFolder, report)) return -1;
  return DecodePhoto(setup, photoPath, &read->photo, report) ? 0 : -1;
}

}  // namespace sdt_read
