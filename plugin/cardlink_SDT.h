// CCardReader_SDT: the second-generation identity card reader as a device of the host
// hardware framework.
//
// One instance is created and registered with CHardwareMgr when the module is loaded, and
// removed and deleted when it is unloaded (REGISTER_SDT_ALL). The host drives it through its
// two bases: the device side (IHardwareImpl: initialise, check, identify, terminate) and the
// card-reader side (ItfCardReader2nd, found with getInterface("ItfCardReaderUID")). One more
// function interface beside them, ItfCardPresence (host/card_presence.h), lets a host that
// asks for it by name look at the card without reading it; it is an object of its own, so the
// class's bases, virtual tables and members are as the card-reader hosts know them.
//
// The members are thin: each hands the state that the class owns (the entries, the port, the
// settings, the last result, the head-file name) to the unit that does the work, and no unit
// knows the class. The units, by who owns what:
//   plugin/  the head-file name under its lock (head_file_name), the use gate (use_gate), the
//            operator texts and the trace (conventions); the queries are the members' own
//   device/  the binding (vendor_binding), the port and SAM operations with the probe of a
//            tried port (port_operations), the result codes and their texts (result_codes)
//   init/    the settings (device_config), the order of the ports tried (port_search), the
//            claimed ports (port_claims); initialize_impl and terminate_impl run them
//   read/    the identity read (identity_steps), readCard's steps around it (read_card_steps),
//            the serial exchange and its replies (serial_exchange, serial_replies)
// Vendor calls go only through the entry table (plugin/entry_table.h, typed by the vendor's
// interface in vendor/); failures travel as result codes and 0 / -1, never as exceptions.
// device/, init/ and read/ include this header; it includes none of theirs.
#ifndef CARDLINK_PLUGIN_CARDLINK_SDT_H_
#define CARDLINK_PLUGIN_CARDLINK_SDT_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/hardware.h"
#include "host/person_info.h"
#include "host/utility.h"
#include "platform/windows_api.h"
#include "plugin/entry_table.h"
#include "plugin/use_gate.h"

namespace sdt_config {
enum KeyId : int;
}
class CCardReader_SDT;
namespace sdt_read {
class WorkingFolderLock;
struct IdentityRead;
class CardPresence;
// The reader's quick look at its card (host/card_presence.h, read/card_presence.cc): made and
// added to the reader's function list by its constructor, removed and freed by its destructor.
void AddCardPresence(CCardReader_SDT* reader);
void RemoveCardPresence(CCardReader_SDT* reader);
}  // namespace sdt_read

// Exported from the module: the class and getVer_sdt. Users of the static library of the
// module's code (CARDLINK_SDT_STATIC: the tests) see them without import declarations.
#if defined(_WIN32) && defined(CARDLINK_SDT_STATIC)
#define SDT_API
#elif defined(_WIN32)
#if defined(CARDLINK_SDT_BUILDING)
#define SDT_API __declspec(dllexport)
#else
#define SDT_API __declspec(dllimport)
#endif
#else
#define SDT_API __attribute__((visibility("default")))
#endif

class SDT_API CCardReader_SDT : public IHardwareImpl, public ItfCardReader2nd {
 public:
  CCardReader_SDT();
  ~CCardReader_SDT() override;

  // Device side, in the host's slot order.
  bool isFunctionEnabled(HW_FUNCTION function) override;
  int check() override;
  std::string getDeviceUniqueID(bool force) override;
  bool initialize_impl() override;
  void terminate_impl() override;
  HW_READER_TYPE getHardwareType() override;
  std::string getHardwareName() const override;
  std::map<HW_CARD_TYPE, std::string> getSupportedCardType() override;

  // Card-reader side, in the host's slot order.
  bool readCard(std::vector<std::string>& out, HW_CARD_TYPE type, bool promptError,
                int readSN) override;
  bool scanImg(const char* path) override;
  std::string getTotalFileName() const override;
  // The photo that the last read filed (img\P<number>.bmp), or empty when it filed none.
  std::string getHeadFileName() const override;

 protected:
  // Port and SAM operations: 0 success, -1 failure.
  long OpenCardReader(long port, unsigned long reserved);
  long CloseCardReader();
  long ResetCardReader(int port);
  long GetSAMIDA(char* buffer, unsigned int length);
  // One identity message read into `info`, the photo decoded to `photoPath`.
  long GetPersonMsgA(PERSONINFOA* info, const char* photoPath);
  // Text of the last result / of any result code; valid for the life of the module.
  const char* GetLastError();
  const char* GetErrorInfo(int code);

 private:
  // Finds and selects the card with the reader's port, entries and device lock.
  friend class sdt_read::CardPresence;
  // The registrar deletes the reader only when no read uses it any more.
  friend class REGISTER_SDT_ALL;

  // Vendor library binding (device/binding.cc). BindVendorLibraries shows message 87 and
  // returns false when a library cannot be loaded; ReleaseVendorLibraries frees both handles.
  bool BindVendorLibraries();
  void ReleaseVendorLibraries();
  void ClearEntryTable();

  // Sets the reader's port to an opened one (device/port_ops.cc).
  void RecordPort(int opened);

  // Initialisation helpers (init/initialize.cc).
  bool TryPort(int port, int checkDevId);
  void ClaimPort(int port, bool usb);
  bool FailInitialization(bool* promptFlag, int messageNumber, const char* defaultText,
                          const std::string& configFile);
  void ApplyBaudRate(int combaud);
  // `value` of setting `id`, no larger than its maximum; a value cut down is traced.
  int WithinMaximum(sdt_config::KeyId id, int value) const;

  // GetPersonMsgA with the working-folder lock of the caller: taken before the photo message is
  // written and left held on return, so that the caller can file the photo under it. `read`
  // receives what the module read of the card itself and the digest of the photo that this
  // call put at `photoPath`.
  long ReadPersonMsg(PERSONINFOA* info, const char* photoPath,
                     sdt_read::WorkingFolderLock* workingFolder, sdt_read::IdentityRead* read);
  // Files this read's decoded photo under img\P<number>.bmp; the head-file name names it only
  // when the photo is there afterwards, else it is emptied and the unfiled photo removed
  // (read/read_card.cc).
  bool FilePhoto(const sdt_read::IdentityRead& read, const std::string& number);

  // Serial number, read notification and IC number (read/serial_reads.cc). Read2ndSN reads the
  // serial number into `serialNumber`, the record's element 12.
  bool Read2ndSN(std::string& serialNumber, int unitsDigit, bool promptError);
  void NotifySecondRead(std::vector<std::string>& out);
  void ReadIcCard();
  // One direct serial exchange of an 8-byte frame, only in the open-inside mode: open, send,
  // wait, receive, then `examine` with the result of RQSyncCom::open and the reply (received
  // is 0 when the open failed), before the port is closed. False when no exchange took place.
  bool SerialExchange(
      const unsigned char frame[8],
      const std::function<void(int openResult, const unsigned char* reply, int received)>& examine);

  // Writes one diagnostic trace line when debug is on: the message is formatted with the
  // host's RQString::Format from the site's format and values.
  template <typename... Args>
  void Trace(const char* format, Args... args) const {
    if (m_debug == 0) return;
    WriteTraceLine(RQString::Format(format, args...));
  }
  void WriteTraceLine(const std::string& message) const;

  std::string DevConfigFile();
  // The stored device identifier for the health check's log record (plugin/queries.cc).
  std::string StoredDeviceId();
  // Sets the head-file name (cut to the buffer; empty clears it). A host may ask for the name
  // on another thread while a read files its photo, so writes and getHeadFileName take a lock
  // of the module's own, held only while the buffer is copied.
  void SetHeadFileName(const std::string& name);

  char m_headFileName[1024];
  HMODULE m_hSdtApi;
  HMODULE m_hWltRS;
  SdtEntryTable m_entries;
  int m_openinif;
  int m_tryFindCardCount;
  int m_lastResult;
  int m_debug;
  int m_tryFindCardDelay;
  int m_readDelay;
  // Between the operations that use the vendor libraries and the port (readCard,
  // GetPersonMsgA, getDeviceUniqueID and so check, the card presence probe) and those that bind and
  // free them (initialize_impl, terminate_impl): a termination never frees what a read on another
  // thread still uses (plugin/use_gate.h).
  sdt_plugin::UseGate m_useGate;
};

// A text that identifies the module's build.
SDT_API std::string getVer_sdt();

#endif  // CARDLINK_PLUGIN_CARDLINK_SDT_H_
