// The reader's port and SAM operations: each hands its state to the unit that performs it
// (device/port_operations.h).
#include <string>

#include "device/port_operations.h"
#include "plugin/cardlink_SDT.h"
#include "plugin/conventions.h"

long CCardReader_SDT::OpenCardReader(long portToOpen, unsigned long) {
  return sdt_device::OpenPort({&m_entries, &port, &m_lastResult, m_openinif, m_debug}, portToOpen);
}

void CCardReader_SDT::RecordPort(int opened) { sdt_device::RecordPort(&port, opened); }

long CCardReader_SDT::CloseCardReader() {
  return sdt_device::ClosePort({&m_entries, &port, &m_lastResult, m_openinif, m_debug});
}

long CCardReader_SDT::ResetCardReader(int resetPort) {
  return sdt_device::ResetSam({&m_entries, &port, &m_lastResult, m_openinif, m_debug}, resetPort);
}

long CCardReader_SDT::GetSAMIDA(char* buffer, unsigned int length) {
  return sdt_device::ReadSamId({&m_entries, &port, &m_lastResult, m_openinif, m_debug}, buffer,
                               length);
}

std::string CCardReader_SDT::getDeviceUniqueID(bool force) {
  // The health check and the host read the identifier on any thread; the library stays bound
  // while they do.
  sdt_plugin::UseGate::Use use(&m_useGate);
  return sdt_device::DeviceUniqueId(
      {&m_entries, &port, &m_lastResult, m_openinif, m_debug}, force,
      {[this] { return getInfo(sdt_conventions::kDeviceUniqueIdKey, ""); },
       [this](const std::string& id) { addInfo(sdt_conventions::kDeviceUniqueIdKey, id); }});
}
