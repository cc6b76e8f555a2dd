// Port discovery, initialisation and termination of the reader.
#include <cstring>
#include <string>

#include "device/module_texts.h"
#include "device/port_operations.h"
#include "device/vendor_call.h"
#include "host/hardware.h"
#include "host/utility.h"
#include "init/device_config.h"
#include "init/port_claims.h"
#include "init/port_search.h"
#include "init/question_text.h"
#include "plugin/cardlink_SDT.h"
#include "plugin/conventions.h"
#include "vendor/sdtapi.h"

using sdt_device::IsUsbPort;

namespace {

// Set while the operator wants the question asked again; once cleared, never set again in
// this process. Initialisation runs on one thread at a time.
bool g_noPortPrompt = true;
bool g_noIdPrompt = true;

}  // namespace

bool CCardReader_SDT::TryPort(int candidate, int checkDevId) {
  return sdt_device::TryPort({&m_entries, &port, &m_lastResult, m_openinif, m_debug}, candidate,
                             checkDevId, [this] { return !getDeviceUniqueID(true).empty(); });
}

void CCardReader_SDT::ClaimPort(int claimed, bool usb) {
  port = claimed;
  sdt_init::SetClaimed(CHardwareMgr::Instance(), claimed, usb, true);
}

bool CCardReader_SDT::FailInitialization(bool* promptFlag, int messageNumber,
                                         const char* defaultText, const std::string& configFile) {
  if (*promptFlag) {
    std::string text = sdt_init::FillPathPlaceholder(
        sdt_conventions::OperatorText(messageNumber, defaultText), configFile);
    if (AllMessageBox(3, text, MB_YESNO, 0) != IDYES) *promptFlag = false;
  }
  terminate_impl();
  return false;
}

void CCardReader_SDT::ApplyBaudRate(int combaud) {
  sdt_device::SetBaudRate({&m_entries, &port, &m_lastResult, m_openinif, m_debug}, combaud);
}

int CCardReader_SDT::WithinMaximum(sdt_config::KeyId id, int value) const {
  const int limited = sdt_config::WithinMaximum(id, value);
  if (limited != value) {
    Trace("CCardReader_SDT::initialize_impl 配置值超过上限 %s=%d, 按上限 %d 处理",
          sdt_config::kKeys[id].name, value, limited);
  }
  return limited;
}

bool CCardReader_SDT::initialize_impl() {
  // Nothing that a read on another thread uses is changed while it runs: a read that outlasts
  // the wait leaves the reader as it is, and the initialisation fails.
  sdt_plugin::UseGate::Ownership owner(&m_useGate, sdt_plugin::kOwnWaitMs);
  if (!owner.owned()) {
    Trace("CCardReader_SDT::initialize_impl 读卡未结束, 未初始化 wait=%dms",
          sdt_plugin::kOwnWaitMs);
    return false;
  }
  // A reader that is still up is taken down first: loading the libraries again over its
  // handles would lose one load, and its own claimed port would be skipped by the search.
  if (m_hSdtApi != nullptr || m_hWltRS != nullptr) terminate_impl();
  if (!BindVendorLibraries()) {
    terminate_impl();
    return false;
  }

  const std::string configFile = DevConfigFile();
  const sdt_config::InitSettings settings = sdt_config::ReadInitSettings(configFile);
  m_openinif = settings.openinif;
  m_debug = settings.debug;
  m_tryFindCardCount = WithinMaximum(sdt_config::kTryFindCardCount, settings.tryFindCardCount);
  m_tryFindCardDelay = WithinMaximum(sdt_config::kTryFindCardDelay, settings.tryFindCardDelay);
  m_readDelay = WithinMaximum(sdt_config::kReadDelay, settings.readDelay);

  CHardwareMgr* ports = CHardwareMgr::Instance();
  sdt_init::PortSearch search;
  search.fix = settings.fix;
  search.start = settings.start;
  search.retryOtherKind = [&] { return sdt_config::EnableTryPortWhenFail(configFile) != 0; };
  search.claimed = [ports](int p) { return sdt_init::IsClaimed(ports, p); };
  search.answers = [&](int p) { return TryPort(p, settings.checkDevId); };
  const sdt_init::PortFound taken = sdt_init::SearchPort(search);
  const bool found = taken.found;
  if (found) ClaimPort(taken.port, SdtIsUsbPort(taken.port));
  if (taken.fixed) setConfigPort(taken.configPort);
  if (!found)
    return FailInitialization(&g_noPortPrompt, sdt_texts::kNoPortQuestion.number,
                              sdt_texts::kNoPortQuestion.defaultText, configFile);

  if (settings.checkDevId != 0 && getDeviceUniqueID(true).empty()) {
    return FailInitialization(&g_noIdPrompt, sdt_texts::kNoDeviceIdQuestion.number,
                              sdt_texts::kNoDeviceIdQuestion.defaultText, configFile);
  }

  ApplyBaudRate(settings.combaud);
  return true;
}

void CCardReader_SDT::terminate_impl() {
  // A read on another thread ends before its libraries go. One that outlasts the wait (or the
  // termination of a read's own listener) keeps them: the reader stays up, initialised, with
  // its port, its claim and its libraries, and a later termination frees them.
  sdt_plugin::UseGate::Ownership owner(&m_useGate, sdt_plugin::kOwnWaitMs);
  if (!owner.owned()) {
    Trace("CCardReader_SDT::terminate_impl 读卡未结束, 未释放动态库 wait=%dms",
          sdt_plugin::kOwnWaitMs);
    return;
  }
  // The close comes before the libraries are freed.
  sdt_device::ClosePort({&m_entries, &port, &m_lastResult, m_openinif, m_debug});
  ReleaseVendorLibraries();
  // Released also when no port is recorded (port 0).
  sdt_init::SetClaimed(CHardwareMgr::Instance(), port, IsUsbPort(port), false);
  port = 0;
  setInitialized(false);
  ClearEntryTable();
  m_openinif = 0;
  m_tryFindCardCount = 1;
  m_lastResult = kSdtSuccess;
  SetHeadFileName(std::string());
}
