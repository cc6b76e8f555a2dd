/*
 * Implements the base behaviour of devices and the process-wide registry that lists them. A device
 * fills its function list, and lookups by interface name walk that list in order of addition,
 * testing each object's dynamic type. The information map and last success time share one mutex
 * per device, while the function list, port numbers and initialised flag have no lock here. The
 * registry keeps plain pointers under its own mutex and never deletes a device, so a device must
 * be removed before it is destroyed.
 */
#include "host/hardware.h"

#include <algorithm>

#include "host/card_presence.h"
#include "host/host_settings.h"

IAny::~IAny() = default;
IFunction::~IFunction() = default;
ItfCardReaderUID::~ItfCardReaderUID() = default;
ItfCardReader2nd::~ItfCardReader2nd() = default;

std::string ItfCardReader2nd::readUID(std::vector<std::string>&, char*) { return std::string(); }

IInterfaceContainer::~IInterfaceContainer() = default;

// Null and repeated pointers are ignored, so a lookup returns one object at most once.
void IInterfaceContainer::addFuncInfo(IFunction* function) {
  if (function != nullptr &&
      std::find(functions_.begin(), functions_.end(), function) == functions_.end()) {
    functions_.push_back(function);
  }
}

void IInterfaceContainer::removeFuncInfo(IFunction* function) {
  functions_.erase(std::remove(functions_.begin(), functions_.end(), function), functions_.end());
}

IHardware::IHardware() : port(0), initialized_(false), configPort_(0) {}
IHardware::~IHardware() = default;

// A failed initialize_impl() leaves the flag as it was; it does not clear it.
bool IHardware::initialize() {
  bool ok = initialize_impl();
  if (ok) setInitialized(true);
  return ok;
}

void IHardware::terminate() { terminate_impl(); }

bool IHardware::isInitialized() { return initialized_; }
void IHardware::setInitialized(bool initialized) { initialized_ = initialized; }

std::string IHardware::getDeviceDir() { return m_deviceDir; }
bool IHardware::setDeviceDir(const std::string& dir) {
  if (!IsDeviceDirName(dir)) return false;
  m_deviceDir = dir;
  return true;
}

bool IHardware::IsDeviceDirName(const std::string& dir) {
  // Windows drops trailing dots and spaces from a file name ("sdt." opens "sdt"): such a name
  // would reach another folder than the one it names, so it is refused on every platform.
  return !dir.empty() && dir != "." && dir.find("..") == std::string::npos &&
         dir.find_first_of(std::string("/\\:\0", 4)) == std::string::npos && dir.back() != '.' &&
         dir.back() != ' ';
}

void IHardware::setConfigPort(int configPort) { configPort_ = configPort; }
int IHardware::getConfigPort() const { return configPort_; }

void IHardware::addInfo(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(infoMutex_);
  m_info[key] = value;
}

std::string IHardware::getInfo(const std::string& key, const std::string& defaultValue) {
  std::lock_guard<std::mutex> lock(infoMutex_);
  auto found = m_info.find(key);
  // A key stored with an empty value yields that empty value, not the default.
  return found == m_info.end() ? defaultValue : found->second;
}

std::map<std::string, std::string> IHardware::infoSnapshot() const {
  std::lock_guard<std::mutex> lock(infoMutex_);
  return m_info;
}

// A device's health check may record a success while a card read on another thread does.
void IHardware::UpdateLastSuccessTime(ACE_Time_Value* when) {
  const ACE_Time_Value time = when != nullptr ? *when : ACE_OS::gettimeofday();
  std::lock_guard<std::mutex> lock(infoMutex_);
  lastSuccess_ = time;
}

ACE_Time_Value IHardware::lastSuccessTime() const {
  std::lock_guard<std::mutex> lock(infoMutex_);
  return lastSuccess_;
}

IHardwareImpl::~IHardwareImpl() = default;

namespace {

// Names match exactly, and an unknown one matches nothing. A derived interface answers to its base
// as well: an ItfCardReader2nd is also found as "ItfCardReaderUID". The cast inspects the live
// object, so a function must leave the list before it is destroyed.
bool Answers(IFunction* function, const std::string& name) {
  if (name == "ItfCardReaderUID") return dynamic_cast<ItfCardReaderUID*>(function) != nullptr;
  if (name == "ItfCardReader2nd") return dynamic_cast<ItfCardReader2nd*>(function) != nullptr;
  if (name == "ItfCardPresence") return dynamic_cast<ItfCardPresence*>(function) != nullptr;
  if (name == "IFunction") return function != nullptr;
  return false;
}

}  // namespace

// Appends to `found` without clearing it; the count covers only this call's additions.
int IHardwareImpl::getInterface(const std::string& name, std::list<IFunction*>& found) {
  int count = 0;
  for (IFunction* function : functions_) {
    if (Answers(function, name)) {
      found.push_back(function);
      ++count;
    }
  }
  return count;
}

IFunction* IHardwareImpl::getInterface(const std::string& name) {
  for (IFunction* function : functions_) {
    if (Answers(function, name)) return function;
  }
  return nullptr;
}

int IHardwareImpl::repair() { return -1; }
int IHardwareImpl::beep(int) { return -1; }

CHardwareMgr* CHardwareMgr::Instance() {
  static CHardwareMgr* manager = new CHardwareMgr();  // lives as long as the process
  return manager;
}

// Adding a listed device again leaves the list alone but still notifies the observer and returns
// 0.
int CHardwareMgr::addHardware(IHardware* hardware) {
  Observer observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (hardware == nullptr) return -1;
    if (std::find(hardware_.begin(), hardware_.end(), hardware) == hardware_.end()) {
      hardware_.push_back(hardware);
    }
    observer = observer_;
  }
  // Called on a copy after the lock is released, so the observer may call back into the manager;
  // the mutex is not recursive.
  if (observer) observer("add", hardware);
  return 0;
}

int CHardwareMgr::removeHardware(IHardware* hardware) {
  Observer observer;
  bool removed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = std::find(hardware_.begin(), hardware_.end(), hardware);
    removed = found != hardware_.end();
    if (removed) hardware_.erase(found);
    observer = observer_;
  }
  // The observer hears of the call even when the device was not listed and the result is -1.
  if (observer) observer("remove", hardware);
  return removed ? 0 : -1;
}

std::vector<IHardware*> CHardwareMgr::hardwareList() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hardware_;
}

IHardware* CHardwareMgr::findByDeviceDir(const std::string& dir) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (IHardware* hardware : hardware_) {
    // Dereferences listed devices under the manager's lock, so each must still be alive.
    if (hardware->getDeviceDir() == dir) return hardware;
  }
  return nullptr;
}

bool CHardwareMgr::isComUsed(int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  return usedCom_.count(port) != 0;
}

bool CHardwareMgr::isUsbUsed(int port) {
  std::lock_guard<std::mutex> lock(mutex_);
  return usedUsb_.count(port) != 0;
}

// Returns whether the record changed: claiming port 3 twice gives true, then false. Test and claim
// happen under one lock, so rely on this result rather than on an earlier isComUsed, which another
// thread may outdate.
bool CHardwareMgr::setComUsed(int port, bool used) {
  std::lock_guard<std::mutex> lock(mutex_);
  return used ? usedCom_.insert(port).second : usedCom_.erase(port) != 0;
}

bool CHardwareMgr::setUsbUsed(int port, bool used) {
  std::lock_guard<std::mutex> lock(mutex_);
  return used ? usedUsb_.insert(port).second : usedUsb_.erase(port) != 0;
}

void CHardwareMgr::clearUsedPorts() {
  std::lock_guard<std::mutex> lock(mutex_);
  usedCom_.clear();
  usedUsb_.clear();
}

// A notification that has already copied the old observer may still run it after this returns.
void CHardwareMgr::setObserver(Observer observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}
