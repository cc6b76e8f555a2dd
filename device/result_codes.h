// The module's own result codes, beyond the vendor's (vendor/sdtapi.h): each becomes the
// reader's last result where the module itself, not a vendor call, failed a read, and each has
// its operator text in the result-code table beside it (device/result_codes.cc).
#ifndef CARDLINK_DEVICE_RESULT_CODES_H_
#define CARDLINK_DEVICE_RESULT_CODES_H_

namespace sdt_device {

enum ModuleResultCode : int {
  kPhotoFileFailed = 241,     // 0xF1: the photo message file zp.wlt could not be written
  kParseFailed = 242,         // 0xF2: the card's messages were not parsed into the record
  kWorkingFolderBusy = 243,   // 0xF3: another read holds the working folder
  kPhotoNotFiled = 244,       // 0xF4: the photo of a read could not be filed
  kForeign2023Refused = 245,  // 0xF5: a 2023 foreign permanent resident ID card, not read
  kCardTypeRefused = 246,     // 0xF6: a card of another type, not read
};

// The operator text of a result code, the vendor's or the module's own (the text for an
// unknown code when the table holds none): valid for the life of the module, and after the
// first lookup found without allocating or translating. CCardReader_SDT::GetErrorInfo.
const char* ResultText(int code);

}  // namespace sdt_device

#endif  // CARDLINK_DEVICE_RESULT_CODES_H_
