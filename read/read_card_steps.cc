// readCard's steps (read/read_card_steps.h).
#include "read/read_card_steps.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cards/card_kinds.h"
#include "device/module_texts.h"
#include "device/result_codes.h"
#include "host/utility.h"
#include "platform/windows_api.h"
#include "plugin/conventions.h"
#include "read/read_events.h"
#include "read/serial_replies.h"

namespace sdt_read {

namespace {

void ShowNotice(const sdt_texts::Message& text) {
  AllMessageBox(sdt_conventions::OperatorText(text.number, text.defaultText), 0, 0);
}

}  // namespace

bool AcceptCardType(HW_CARD_TYPE type, bool promptError) {
  if (type == HW_CARD_2ND_ID) return true;
  if (promptError) ShowNotice(sdt_texts::kCardTypeUnsupported);
  return false;
}

void ReopenBeforeRead(int openWhenEachRead, const sdt_device::PortState& ports,
                      const ReadReport& report) {
  if (openWhenEachRead == 0) return;
  sdt_device::ClosePort(ports);
  const long opened = sdt_device::OpenPort(ports, *ports.port);
  report.Trace("CCardReader_SDT::readCard OpenCardReader=%ld", opened);
}

size_t AppendRecord(PERSONINFOA* record, const CardMessage& card, std::vector<std::string>* out) {
  const size_t first = out->size();
  record->toLocal();
  const std::vector<std::string> strings = RecordStrings(*record, card);
  out->insert(out->end(), strings.begin(), strings.end());
  return first;
}

void TellReadResult(bool success, bool photoFiled, bool promptError, ReadReport* report) {
  if (success && !photoFiled) {
    report->SetResult(sdt_device::kPhotoNotFiled);
    if (promptError) AllMessageBox(1, sdt_device::ResultText(sdt_device::kPhotoNotFiled), 0, 0);
  } else if (!success && promptError) {
    ShowNotice(sdt_texts::kReadFailed);
  }
}

void PauseAfterRead(bool success, int readDelay, const ReadReport& report) {
  report.Trace("CCardReader_SDT::readCard GetPersonMsgA success=%d, will sleep=%d", success ? 1 : 0,
               readDelay);
  // As before each find try, a negative pause is no pause rather than an endless one.
  if (readDelay > 0) Sleep(static_cast<DWORD>(readDelay));
}

void ResetAfterRead(int resetAfterRead, const sdt_device::PortState& ports,
                    const ReadReport& report) {
  if (resetAfterRead == 0) return;
  const int port = *ports.port;
  const long reset = sdt_device::ResetSam(ports, port);
  report.Trace("CCardReader_SDT::readCard ResetCardReader(port=%d) return=%ld", port, reset);
}

void NotifyThisRead(std::vector<std::string>& out, size_t first,
                    const std::function<void(std::vector<std::string>& strings)>& notify) {
  if (first == 0) {
    notify(out);
    return;
  }
  std::vector<std::string> thisRead(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  notify(thisRead);
}

bool ExchangeInOpenInsideMode(int port, int openinif, const std::function<int()>& baud,
                              const unsigned char* frame,
                              const sdt_serial::ReplyExamination& examine) {
  // Outside the open-inside mode the vendor library may hold the port; leave it alone.
  if (openinif == 0) return false;
  int rate = baud();
  if (rate == 0) rate = 115200;
  sdt_serial::Exchange(port, rate, frame, examine);
  return true;
}

bool ReadSerialNumber(const SerialExchange& exchange, int port, int unitsDigit, bool promptError,
                      std::string* serialNumber, const ReadReport& report) {
  report.Trace("CCardReader_SDT::readCard read2ndSN");
  exchange(sdt_serial::kSerialNumberFrame,
           [&](int openResult, const unsigned char* reply, int received) {
             std::string serial;
             if (sdt_serial::ParseSerialNumberReply(reply, received, &serial)) {
               *serialNumber = serial;
             }
             report.Trace("CCardReader_SDT::readCard read2ndSN open port[%d] return %d, 2ndSN=%s",
                          port, openResult, serialNumber->c_str());
           });
  if (unitsDigit == 2 && serialNumber->empty()) {
    if (promptError) ShowNotice(sdt_texts::kIcNumberFailed);
    return false;
  }
  return true;
}

void AnnounceRead(int setting, IHardware* device, ItfCardReader2nd* reader,
                  std::vector<std::string>* strings, const ReadReport& report) {
  report.Trace("CCardReader_SDT::readCard report=%d", setting);
  if (setting == 0) return;
  SecondReadEventRecord record{device, reader};
  CEventManager::Instance()->notify(kEventSecondRead, reinterpret_cast<std::intptr_t>(&record),
                                    strings);
}

void ReadIcCard(const SerialExchange& exchange, IHardware* device, const ReadReport& report) {
  report.Trace("CCardReader_SDT::readCard readIcCard");
  std::string number;
  exchange(sdt_serial::kIcNumberFrame, [&](int, const unsigned char* reply, int received) {
    sdt_serial::ParseIcNumberReply(reply, received, &number);
  });
  if (number.empty()) return;

  ItfCardReaderUID* reader =
      dynamic_cast<ItfCardReaderUID*>(device->getInterface("ItfCardReaderUID"));
  if (reader == nullptr) return;

  std::vector<std::string> data(card_kinds::kReadStringCount);
  data[card_kinds::PlaceOf(card_kinds::ReadString::kNumber)] = number;
  IcCardEventRecord record{dynamic_cast<IHardwareImpl*>(device), reader};
  device->addInfo("checkout", "0");
  CEventManager::Instance()->notify(kEventIcCardRead, reinterpret_cast<std::intptr_t>(&record),
                                    &data);
  device->addInfo("checkout", "0");
}

}  // namespace sdt_read
