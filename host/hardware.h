// The host hardware framework: device classes, function interfaces and the device manager.
//
// A device is an IHardware. Its host-side base IHardwareImpl keeps a list of IFunction objects
// (the device's function interfaces, added with addFuncInfo) and hands them out by interface
// name through getInterface. initialize() runs initialize_impl() and marks the device
// initialised when it succeeds; terminate() runs terminate_impl(). The data members that a
// device implementation uses directly (port, device directory, information map, device lock)
// live in IHardware.
//
// CHardwareMgr is the process-wide device list and the record of the serial and USB ports
// that devices have claimed. All of it is thread-safe except the device's own members.
#ifndef CARDLINK_HOST_HARDWARE_H_
#define CARDLINK_HOST_HARDWARE_H_

#include <ace/Thread_Mutex.h>
#include <ace/Time_Value.h>

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/host_api.h"

// Reader types; a second-generation identity card reader is 9.
enum HW_READER_TYPE {
  HW_READER_UNKNOWN = 0,
  HW_READER_MAGNETIC = 1,
  HW_READER_IC = 2,
  HW_READER_2ND_ID_CARD = 9,
};

// Card types; 1 is the second-generation resident identity card.
enum HW_CARD_TYPE {
  HW_CARD_UNKNOWN = 0,
  HW_CARD_2ND_ID = 1,
  HW_CARD_IC = 2,
  HW_CARD_MAGNETIC = 3,
};

// Functions a host may ask a device about; 0 is reading.
enum HW_FUNCTION {
  HW_FUNCTION_READ = 0,
  HW_FUNCTION_WRITE = 1,
  HW_FUNCTION_SCAN = 2,
};

class HOST_API IAny {
 public:
  virtual ~IAny();
};

// A function interface of a device.
class HOST_API IFunction : public IAny {
 public:
  ~IFunction() override;
};

// The card-reader interface. Slot order: readUID, readCard, scanImg, getTotalFileName,
// getHeadFileName.
class HOST_API ItfCardReaderUID : public virtual IFunction {
 public:
  ~ItfCardReaderUID() override;
  virtual std::string readUID(std::vector<std::string>& out, char* extra) = 0;
  virtual bool readCard(std::vector<std::string>& out, HW_CARD_TYPE type, bool promptError,
                        int readSN) = 0;
  virtual bool scanImg(const char* path) = 0;
  virtual std::string getTotalFileName() const = 0;
  virtual std::string getHeadFileName() const = 0;
};

// The second-generation identity card reader interface; the host's readUID reads nothing.
class HOST_API ItfCardReader2nd : public ItfCardReaderUID {
 public:
  ~ItfCardReader2nd() override;
  std::string readUID(std::vector<std::string>& out, char* extra) override;
};

// Keeps a device's function interfaces; they are owned by the device, not by the container.
class HOST_API IInterfaceContainer : public IAny {
 public:
  ~IInterfaceContainer() override;
  virtual int getInterface(const std::string& name, std::list<IFunction*>& found) = 0;
  virtual IFunction* getInterface(const std::string& name) = 0;

  void addFuncInfo(IFunction* function);
  void removeFuncInfo(IFunction* function);

 protected:
  std::vector<IFunction*> functions_;

 private:
  friend struct HardwareLayoutCheck;
};

class HOST_API IHardware : public IInterfaceContainer {
 public:
  IHardware();
  ~IHardware() override;

  // Runs initialize_impl(); sets the initialised flag when it succeeds.
  virtual bool initialize();
  // Runs terminate_impl().
  virtual void terminate();
  virtual bool isFunctionEnabled(HW_FUNCTION function) = 0;
  virtual int check() = 0;
  virtual int repair() = 0;
  virtual std::string getDeviceUniqueID(bool force) = 0;
  virtual bool initialize_impl() = 0;
  virtual void terminate_impl() = 0;
  virtual int beep(int times) = 0;
  virtual HW_READER_TYPE getHardwareType() = 0;
  virtual std::string getHardwareName() const = 0;
  virtual std::map<HW_CARD_TYPE, std::string> getSupportedCardType() = 0;

  bool isInitialized();
  void setInitialized(bool initialized);

  std::string getDeviceDir();
  // The device directory is a name, not a path: one that IsDeviceDirName refuses is not taken
  // (false), and the device keeps the name it had.
  bool setDeviceDir(const std::string& dir);
  // Whether `dir` may name a device directory under hardware/: not empty, not "." and holding
  // no "..", no separator ('/' or '\\') and no drive colon, so that no name reaches a folder
  // outside the program folder's hardware/; and not ending in a dot or a space, which Windows
  // would drop, so that the name is taken exactly as given on every platform.
  static bool IsDeviceDirName(const std::string& dir);

  // Path of the device configuration file of device directory `dir`: the file set for it with
  // HostSettings::SetDevConfigFile, else <program folder>/hardware/<dir>/device.ini; empty for
  // a name that IsDeviceDirName refuses (no file, so every key reads as its default).
  std::string getDevConfigFile(const std::string& dir);

  // The port that the device settled on from its configuration; kept for the host.
  void setConfigPort(int port);
  int getConfigPort() const;

  void addInfo(const std::string& key, const std::string& value);
  std::string getInfo(const std::string& key, const std::string& defaultValue);
  // A copy of the whole information map.
  std::map<std::string, std::string> infoSnapshot() const;

  // Records that the device has just worked (null: now).
  void UpdateLastSuccessTime(ACE_Time_Value* when);
  ACE_Time_Value lastSuccessTime() const;

  // The device's port number: 1..16 serial, 1001..1016 USB, 0 none.
  int port;

 protected:
  std::string m_deviceDir;
  // The information map. Implementations use addInfo and getInfo, which serialise their
  // accesses: a health check may run beside a card read that adds entries.
  std::map<std::string, std::string> m_info;
  // Held by an implementation around a whole device operation (a card read).
  ACE_Thread_Mutex m_deviceLock;

 private:
  mutable std::mutex infoMutex_;
  bool initialized_;
  int configPort_;
  ACE_Time_Value lastSuccess_;

  friend struct HardwareLayoutCheck;
};

class HOST_API IHardwareImpl : public IHardware {
 public:
  ~IHardwareImpl() override;
  // Every added function whose dynamic type is the named interface ("ItfCardReaderUID",
  // "ItfCardReader2nd", "ItfCardPresence" (host/card_presence.h) or "IFunction"); returns how
  // many were appended.
  int getInterface(const std::string& name, std::list<IFunction*>& found) override;
  // The first such function, or null.
  IFunction* getInterface(const std::string& name) override;
  int repair() override;
  int beep(int times) override;
};

// The process-wide device manager and record of used ports.
class HOST_API CHardwareMgr {
 public:
  static CHardwareMgr* Instance();

  int addHardware(IHardware* hardware);
  int removeHardware(IHardware* hardware);
  std::vector<IHardware*> hardwareList() const;
  // The registered device whose device directory is `dir`, or null.
  IHardware* findByDeviceDir(const std::string& dir) const;

  bool isComUsed(int port);
  bool isUsbUsed(int port);
  bool setComUsed(int port, bool used);
  bool setUsbUsed(int port, bool used);
  // Forgets every claim (for tests and for a host that starts over).
  void clearUsedPorts();

  // Called after each addHardware / removeHardware with "add" or "remove"; tests record the
  // order of registration with it. An empty function removes the observer.
  using Observer = std::function<void(const char* what, IHardware* hardware)>;
  void setObserver(Observer observer);

 private:
  CHardwareMgr() = default;
  mutable std::mutex mutex_;
  std::vector<IHardware*> hardware_;
  std::set<int> usedCom_;
  std::set<int> usedUsb_;
  Observer observer_;
};

// ---- The binary interface ----
// A module built against this header takes the device classes' layout from it: its reader
// holds an IHardwareImpl that the host's constructor builds in place, it reads and writes
// `port` there and locks m_deviceLock there (the other members it reaches only through the
// operations), and it calls the virtual operations by their places in the tables above. A
// host's device classes must be exactly these declarations: these members in this order and
// nothing added (one more member in the host's IHardware and the reader's own members lie
// where the host writes). The checks hold the declarations to that: the members follow one
// another with nothing between them, and for the ABI of the packages the figures are fixed.
struct HardwareLayoutCheck {
  HOST_LAYOUT_CHECKS_BEGIN
  static constexpr std::size_t kPointer = sizeof(void*);
  // The function interfaces carry nothing but their virtual table pointer.
  static_assert(sizeof(IAny) == kPointer && sizeof(IFunction) == kPointer &&
                    sizeof(ItfCardReaderUID) == kPointer && sizeof(ItfCardReader2nd) == kPointer,
                "a function interface holds only its virtual table pointer");
  static_assert(offsetof(IInterfaceContainer, functions_) == kPointer,
                "the function list follows the virtual table pointer");
  static_assert(offsetof(IHardware, port) ==
                    host_layout::Next(offsetof(IInterfaceContainer, functions_),
                                      sizeof(std::vector<IFunction*>), alignof(int)),
                "port follows the function list");
  static_assert(offsetof(IHardware, m_deviceDir) ==
                    host_layout::Next(offsetof(IHardware, port), sizeof(int), alignof(std::string)),
                "the device directory name follows port");
  static_assert(offsetof(IHardware, m_info) ==
                    host_layout::Next(offsetof(IHardware, m_deviceDir), sizeof(std::string),
                                      alignof(std::map<std::string, std::string>)),
                "the information map follows the device directory name");
  static_assert(offsetof(IHardware, m_deviceLock) ==
                    host_layout::Next(offsetof(IHardware, m_info),
                                      sizeof(std::map<std::string, std::string>),
                                      alignof(ACE_Thread_Mutex)),
                "the device lock follows the information map");
  static_assert(offsetof(IHardware, infoMutex_) ==
                    host_layout::Next(offsetof(IHardware, m_deviceLock), sizeof(ACE_Thread_Mutex),
                                      alignof(std::mutex)),
                "the information map's guard follows the device lock");
  static_assert(offsetof(IHardware, initialized_) ==
                    host_layout::Next(offsetof(IHardware, infoMutex_), sizeof(std::mutex),
                                      alignof(bool)),
                "the initialised flag follows the guard");
  static_assert(offsetof(IHardware, configPort_) ==
                    host_layout::Next(offsetof(IHardware, initialized_), sizeof(bool),
                                      alignof(int)),
                "the configured port follows the initialised flag");
  static_assert(offsetof(IHardware, lastSuccess_) ==
                    host_layout::Next(offsetof(IHardware, configPort_), sizeof(int),
                                      alignof(ACE_Time_Value)),
                "the last success time follows the configured port");
  static_assert(sizeof(IHardware) == host_layout::Next(offsetof(IHardware, lastSuccess_),
                                                       sizeof(ACE_Time_Value), alignof(IHardware)),
                "the last success time is the device base's last member");
  static_assert(sizeof(IHardwareImpl) == sizeof(IHardware), "IHardwareImpl adds no member");
#if HOST_LAYOUT_LINUX_X86_64
  static_assert(sizeof(IHardware) == 240 && sizeof(IHardwareImpl) == 240,
                "the device base is 240 bytes");
  static_assert(offsetof(IHardware, port) == 32, "port lies at byte 32");
  static_assert(offsetof(IHardware, m_deviceDir) == 40 && offsetof(IHardware, m_info) == 72,
                "the device directory name lies at byte 40, the information map at 72");
  static_assert(offsetof(IHardware, m_deviceLock) == 120 && sizeof(ACE_Thread_Mutex) == 48,
                "the device lock is the 48 bytes from byte 120");
#endif
  HOST_LAYOUT_CHECKS_END
};

// The values the module gives and takes.
static_assert(HW_READER_2ND_ID_CARD == 9 && HW_CARD_2ND_ID == 1 && HW_FUNCTION_READ == 0,
              "reader type 9, card type 1, function 0");
static_assert(sizeof(HW_READER_TYPE) == sizeof(int) && sizeof(HW_CARD_TYPE) == sizeof(int) &&
                  sizeof(HW_FUNCTION) == sizeof(int),
              "the enumerations are passed as int");

#endif  // CARDLINK_HOST_HARDWARE_H_
