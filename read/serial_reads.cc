// The serial-number step, the read notification and the IC-number step of a card read: direct
// exchanges with the reader over its serial line, and the events that announce a read.
#include <cstdint>

#include "cards/card_kinds.h"
#include "device/module_texts.h"
#include "host/utility.h"
#include "init/device_config.h"
#include "plugin/cardlink_SDT.h"
#include "plugin/conventions.h"
#include "read/read_events.h"
#include "read/serial_exchange.h"
#include "read/serial_replies.h"

bool CCardReader_SDT::SerialExchange(
    const unsigned char frame[8],
    const std::function<void(int openResult, const unsigned char* reply, int received)>& examine) {
  // Outside the open-inside mode the vendor library may hold the port; leave it alone.
  if (m_openinif == 0) return false;
  int baud = sdt_config::ReadInt(sdt_config::kCombaud, DevConfigFile());
  if (baud == 0) baud = 115200;

  sdt_serial::Exchange(port, baud, frame, examine);
  return true;
}

bool CCardReader_SDT::Read2ndSN(std::string& serialNumber, int unitsDigit, bool promptError) {
  Trace("CCardReader_SDT::readCard read2ndSN");
  SerialExchange(sdt_serial::kSerialNumberFrame,
                 [&](int openResult, const unsigned char* reply, int received) {
                   std::string serial;
                   if (sdt_serial::ParseSerialNumberReply(reply, received, &serial)) {
                     serialNumber = serial;
                   }
                   Trace("CCardReader_SDT::readCard read2ndSN open port[%d] return %d, 2ndSN=%s",
                         port, openResult, serialNumber.c_str());
                 });
  if (unitsDigit == 2 && serialNumber.empty()) {
    if (promptError) {
      AllMessageBox(sdt_conventions::OperatorText(sdt_texts::kIcNumberFailed.number,
                                                  sdt_texts::kIcNumberFailed.defaultText),
                    0, 0);
    }
    return false;
  }
  return true;
}

void CCardReader_SDT::NotifySecondRead(std::vector<std::string>& out) {
  const int report = sdt_config::Notify2ndReadEvent(DevConfigFile());
  Trace("CCardReader_SDT::readCard report=%d", report);
  if (report == 0) return;
  SecondReadEventRecord record{static_cast<IHardware*>(this), static_cast<ItfCardReader2nd*>(this)};
  CEventManager::Instance()->notify(kEventSecondRead, reinterpret_cast<std::intptr_t>(&record),
                                    &out);
}

void CCardReader_SDT::ReadIcCard() {
  Trace("CCardReader_SDT::readCard readIcCard");
  std::string number;
  SerialExchange(sdt_serial::kIcNumberFrame, [&](int, const unsigned char* reply, int received) {
    sdt_serial::ParseIcNumberReply(reply, received, &number);
  });
  if (number.empty()) return;

  ItfCardReaderUID* reader = dynamic_cast<ItfCardReaderUID*>(getInterface("ItfCardReaderUID"));
  if (reader == nullptr) return;

  std::vector<std::string> data(card_kinds::kReadStringCount);
  data[card_kinds::PlaceOf(card_kinds::ReadString::kNumber)] = number;
  IcCardEventRecord record{dynamic_cast<IHardwareImpl*>(static_cast<IHardware*>(this)), reader};
  addInfo("checkout", "0");
  CEventManager::Instance()->notify(kEventIcCardRead, reinterpret_cast<std::intptr_t>(&record),
                                    &data);
  addInfo("checkout", "0");
}
