// The port and SAM operations (device/port_operations.h).
#include "device/port_operations.h"

#include <cstring>
#include <string>

#include "device/result_codes.h"
#include "device/vendor_call.h"
#include "host/utility.h"
#include "plugin/conventions.h"
#include "vendor/sdtapi.h"

namespace sdt_device {

void RecordPort(int* port, int opened) {
  if (*port != opened) *port = opened;
}

long OpenPort(const PortState& state, long portToOpen) {
  const int p = static_cast<int>(portToOpen);
  if (state.openinif != 0) {
    // The library opens the port within each call; only record it.
    RecordPort(state.port, p);
    *state.lastResult = kSdtSuccess;
    return 0;
  }
  if (p <= 0) return 0;

  const SdtEntryTable& entries = *state.entries;
  *state.lastResult = CallSdt(entries.SDT_OpenPort, p);
  if (*state.lastResult == kSdtSuccess) {
    RecordPort(state.port, p);
    return 0;
  }
  if (p <= kSdtLastUsbPort) {
    CallSdt(entries.SDT_ResetSAM, p, 0);
    CallSdt(entries.SDT_ResetSAM, p, 1);
  }
  CallSdt(entries.SDT_ClosePort, p);
  AllMessageBox(1, ResultText(*state.lastResult), 0, 0);
  return -1;
}

long ClosePort(const PortState& state) {
  if (state.openinif != 0) return 0;
  const int p = *state.port;
  if (!PassesPortTest(p)) return -1;
  return CallSdt(state.entries->SDT_ClosePort, p) == kSdtSuccess ? 0 : -1;
}

long ResetSam(const PortState& state, int port) {
  return CallSdt(state.entries->SDT_ResetSAM, port, state.openinif) == kSdtSuccess ? 0 : -1;
}

long ReadSamId(const PortState& state, char* buffer, unsigned int length) {
  const int p = *state.port;
  if (!PassesPortTest(p)) {
    sdt_conventions::Trace(state.debug, "CCardReader_SDT::GetSAMIDA 端口无效 port=%d", p);
    return -1;
  }
  // An identifier cut short is no identifier: the read then fails with the caller's buffer
  // holding an empty text.
  char identifier[kSdtSamIdSize + 1];
  std::memset(identifier, 0, sizeof identifier);
  const int result = CallSdt(state.entries->SDT_GetSAMIDToStr, p, identifier, state.openinif);
  // The result's text is looked up only when the line is written.
  if (state.debug != 0) {
    sdt_conventions::Trace(
        state.debug, "CCardReader_SDT::GetSAMIDA 读取SAM号 port=%d, return iRet=%d(%s), success=%d",
        p, result, ResultText(result), result == kSdtSuccess ? 1 : 0);
  }
  if (buffer == nullptr || length == 0) return -1;
  const size_t size = strnlen(identifier, kSdtSamIdSize);
  if (size >= length) {
    buffer[0] = '\0';
    if (result == kSdtSuccess) {
      sdt_conventions::Trace(state.debug,
                             "CCardReader_SDT::GetSAMIDA 缓冲区过短 length=%u, 需要=%u", length,
                             static_cast<unsigned>(size + 1));
    }
    return -1;
  }
  std::memcpy(buffer, identifier, size + 1);
  return result == kSdtSuccess ? 0 : -1;
}

std::string DeviceUniqueId(const PortState& state, bool force, const IdentifierCache& cache) {
  const std::string cached = cache.stored();
  if (!force && !cached.empty()) return cached;

  char buffer[kSdtSamIdSize];
  std::memset(buffer, 0, sizeof buffer);
  if (ReadSamId(state, buffer, kSdtSamIdSize) != 0) return std::string();
  // The library promises a terminated text; never read past the buffer if it did not.
  std::string id(buffer, strnlen(buffer, sizeof buffer));
  cache.store(id);
  return id;
}

bool TryPort(const PortState& state, int candidate, int checkDevId,
             const std::function<bool()>& identified) {
  if (OpenPort(state, candidate) == -1) return false;
  if (checkDevId == 0) return true;
  if (identified()) return true;
  if (state.openinif == 0) CallSdt(state.entries->SDT_ClosePort, candidate);
  return false;
}

void SetBaudRate(const PortState& state, int combaud) {
  if (combaud == 0) return;
  unsigned int baud = 0;
  CallSdt(state.entries->SDT_GetCOMBaud, *state.port, &baud);
  CallSdt(state.entries->SDT_SetCOMBaud, *state.port, baud, static_cast<unsigned int>(combaud));
}

}  // namespace sdt_device
