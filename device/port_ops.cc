// Port and SAM operations: open, close, SAM reset, SAM identifier and the device identifier.
#include <cstring>
#include <string>

#include "device/vendor_call.h"
#include "host/utility.h"
#include "plugin/cardlink_SDT.h"
#include "vendor/sdtapi.h"

using sdt_device::CallSdt;
using sdt_device::PassesPortTest;

namespace {

constexpr char kDeviceUniqueIdKey[] = "device-unique-id";

}  // namespace

long CCardReader_SDT::OpenCardReader(long portToOpen, unsigned long) {
  int p = static_cast<int>(portToOpen);
  if (m_openinif != 0) {
    // The library opens the port within each call; only record it.
    RecordPort(p);
    m_lastResult = kSdtSuccess;
    return 0;
  }
  if (p <= 0) return 0;

  m_lastResult = CallSdt(m_entries.SDT_OpenPort, p);
  if (m_lastResult == kSdtSuccess) {
    RecordPort(p);
    return 0;
  }
  if (p <= kSdtLastUsbPort) {
    CallSdt(m_entries.SDT_ResetSAM, p, 0);
    CallSdt(m_entries.SDT_ResetSAM, p, 1);
  }
  CallSdt(m_entries.SDT_ClosePort, p);
  AllMessageBox(1, GetErrorInfo(m_lastResult), 0, 0);
  return -1;
}

// The reopen before a read opens the port it already records, while a health check on another
// thread may read the port number: a port that does not change is not written.
void CCardReader_SDT::RecordPort(int opened) {
  if (port != opened) port = opened;
}

long CCardReader_SDT::CloseCardReader() {
  if (m_openinif != 0) return 0;
  if (!PassesPortTest(port)) return -1;
  return CallSdt(m_entries.SDT_ClosePort, port) == kSdtSuccess ? 0 : -1;
}

long CCardReader_SDT::ResetCardReader(int resetPort) {
  return CallSdt(m_entries.SDT_ResetSAM, resetPort, m_openinif) == kSdtSuccess ? 0 : -1;
}

long CCardReader_SDT::GetSAMIDA(char* buffer, unsigned int length) {
  int p = port;
  if (!PassesPortTest(p)) {
    Trace("CCardReader_SDT::GetSAMIDA 端口无效 port=%d", p);
    return -1;
  }
  // The library writes into a buffer of its own size; the caller's gets the identifier only
  // when it fits there with its NUL, and never a byte past `length`. An identifier cut short is
  // no identifier: the read then fails with the caller's buffer holding an empty text.
  char identifier[kSdtSamIdSize + 1];
  std::memset(identifier, 0, sizeof identifier);
  int result = CallSdt(m_entries.SDT_GetSAMIDToStr, p, identifier, m_openinif);
  // The result's text is looked up only when the line is written.
  if (m_debug != 0) {
    Trace("CCardReader_SDT::GetSAMIDA 读取SAM号 port=%d, return iRet=%d(%s), success=%d", p, result,
          GetErrorInfo(result), result == kSdtSuccess ? 1 : 0);
  }
  if (buffer == nullptr || length == 0) return -1;
  const size_t size = strnlen(identifier, kSdtSamIdSize);
  if (size >= length) {
    buffer[0] = '\0';
    if (result == kSdtSuccess)
      Trace("CCardReader_SDT::GetSAMIDA 缓冲区过短 length=%u, 需要=%u", length,
            static_cast<unsigned>(size + 1));
    return -1;
  }
  std::memcpy(buffer, identifier, size + 1);
  return result == kSdtSuccess ? 0 : -1;
}

std::string CCardReader_SDT::getDeviceUniqueID(bool force) {
  // The health check and the host read the identifier on any thread; the library stays bound
  // while they do.
  sdt_plugin::UseGate::Use use(&m_useGate);
  std::string cached = getInfo(kDeviceUniqueIdKey, "");
  if (!force && !cached.empty()) return cached;

  char buffer[kSdtSamIdSize];
  std::memset(buffer, 0, sizeof buffer);
  if (GetSAMIDA(buffer, kSdtSamIdSize) != 0) return std::string();
  // The library promises a terminated text; never read past the buffer if it did not.
  std::string id(buffer, strnlen(buffer, sizeof buffer));
  addInfo(kDeviceUniqueIdKey, id);
  return id;
}
