// The reader's serial-number step, read notification and IC-number step: each hands the
// reader's port, settings and host interfaces to its step (read/read_card_steps.h).
#include "init/device_config.h"
#include "plugin/cardlink_SDT.h"
#include "read/identity_steps.h"
#include "read/read_card_steps.h"

bool CCardReader_SDT::SerialExchange(
    const unsigned char frame[8],
    const std::function<void(int openResult, const unsigned char* reply, int received)>& examine) {
  return sdt_read::ExchangeInOpenInsideMode(
      port, m_openinif,
      [this] { return sdt_config::ReadInt(sdt_config::kCombaud, DevConfigFile()); }, frame,
      examine);
}

bool CCardReader_SDT::Read2ndSN(std::string& serialNumber, int unitsDigit, bool promptError) {
  return sdt_read::ReadSerialNumber(
      [this](const unsigned char* frame, const sdt_serial::ReplyExamination& examine) {
        return SerialExchange(frame, examine);
      },
      port, unitsDigit, promptError, &serialNumber, sdt_read::ReadReport(&m_lastResult, m_debug));
}

void CCardReader_SDT::NotifySecondRead(std::vector<std::string>& out) {
  sdt_read::AnnounceRead(sdt_config::Notify2ndReadEvent(DevConfigFile()),
                         static_cast<IHardware*>(this), static_cast<ItfCardReader2nd*>(this), &out,
                         sdt_read::ReadReport(&m_lastResult, m_debug));
}

void CCardReader_SDT::ReadIcCard() {
  sdt_read::ReadIcCard(
      [this](const unsigned char* frame, const sdt_serial::ReplyExamination& examine) {
        return SerialExchange(frame, examine);
      },
      static_cast<IHardware*>(this), sdt_read::ReadReport(&m_lastResult, m_debug));
}
