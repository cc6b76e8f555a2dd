// The simulated reader: one simulation core per process (libsdtsim), behind the stand-in
// vendor libraries sdtapi.dll and WltRS.dll, and a virtual reader on a pseudo-terminal for the
// direct serial reads.
//
// The core holds readers attached to port numbers (USB 1001..1016, serial 1..16), each with a
// SAM identifier and possibly a card; ports that open but have no reader behind them; ports
// that cannot be opened; scripted results and lengths (sim/script.h); a journal of every entry
// call (sim/journal.h); the open state of each port; and a latency per call. Thread-safe.
//
// Reader behaviour (normal mode, open-inside flag 0): a port must be opened with SDT_OpenPort
// before other calls, which otherwise give 1. With a nonzero open-inside flag the entry opens
// and closes the port within the call. SDT_StartFindIDCard gives 159 with a card and 128
// without; SDT_SelectIDCard 144; SDT_ReadBaseMsg fills the 256-byte text and 1024-byte photo
// messages; SDT_ReadNewAppMsg gives the additional message or 145 when the card has none;
// SDT_GetSAMIDToStr the SAM identifier. On a port with no reader behind it, open succeeds and
// every other call gives 2 (receive time-out). On an unopenable port, SDT_OpenPort gives 1.
// An IC card on the reader is not an identity card: find gives 128.
#ifndef CARDLINK_SIM_SIM_H_
#define CARDLINK_SIM_SIM_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cards/card_kinds.h"
#include "sim/journal.h"

namespace sdtsim {

constexpr int kAnyPort = -1;
constexpr int kDefaultPort = 1001;

// The holder's fields in UTF-8. Sex and nation are codes ("1", "01").
struct Holder {
  std::string name;
  std::string sex;
  std::string nation;
  std::string birthDate;
  std::string address;
  std::string idNumber;
  std::string authority;
  std::string validStart;
  std::string validEnd;
  std::string newestAddress;  // empty: the card has no additional message
};

// The holder of a card of another kind (cards/card_kinds.h): its fields by their names in the
// kind's layout ("travelPermitNumber", "englishName"), in UTF-8, in any order. Sex is a code.
// A kind whose layout is not known has no fields.
struct KindHolder {
  CardKind kind = CardKind::kHkMoTwPermit;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string newestAddress;  // empty: the card has no additional message

  // The field of `name`; empty when the holder has none.
  std::string field(const std::string& name) const;
};

struct Card {
  enum class Kind { kIdentity, kIc };
  Kind kind = Kind::kIdentity;
  std::vector<std::uint8_t> text;        // 256 bytes
  std::vector<std::uint8_t> photo;       // 1024 bytes
  std::vector<std::uint8_t> additional;  // empty: none
  std::array<std::uint8_t, 8> serial{};
  std::uint32_t icNumber = 0;
};

// The 256-byte text message and the additional message of a holder (UCS-2LE, space padded).
std::vector<std::uint8_t> EncodeTextMessage(const Holder& holder);
std::vector<std::uint8_t> EncodeAdditionalMessage(const std::string& newestAddress);
// The text message of a card of another kind: each field at its place in the kind's layout and
// the card type at bytes 248-249, spaces elsewhere. A kind whose layout is not known (the 2023
// foreign card) has spaces but for its card type, which is all a reader of it can rely on. A
// field that the layout does not have is a fault of the caller's: the simulator stops.
std::vector<std::uint8_t> EncodeTextMessage(const KindHolder& holder);
// A 1024-byte photo message in the simulated format (see sim/photo_format.md): `seed` chooses
// the portrait's colours and features, so different seeds give different pictures.
std::vector<std::uint8_t> MakePhotoMessage(std::uint32_t seed);

Card MakeIdentityCard(const Holder& holder, std::uint32_t photoSeed,
                      std::array<std::uint8_t, 8> serial);
// A card of any kind from its 256-byte text message.
Card MakeCard(std::vector<std::uint8_t> text, const std::string& newestAddress,
              std::uint32_t photoSeed, std::array<std::uint8_t, 8> serial);
Card MakeIcCard(std::uint32_t number);

// The holder fields of a 256-byte text message (trailing spaces removed); false when `text`
// is shorter than 256 bytes.
bool DecodeTextMessage(const std::vector<std::uint8_t>& text, Holder* holder);

// The check character of an 18-character ID number: ISO 7064 MOD 11-2 over the first 17
// digits. IdNumberCheckCharacter gives 0 unless `first17` is 17 digits.
char IdNumberCheckCharacter(const std::string& first17);
bool IdNumberCheckCharacterValid(const std::string& idNumber);

// Sample cards: resident identity cards "default" (holder with a newest address),
// "no-additional", "long-term" (validity end 长期), "retired-region" (a region code retired
// since); resident cards made to fail one card check each (SampleFails): "expired",
// "expiring" (in 20 days), "not-yet-valid" (from 10 days on), "wrong-check", "birth-differs",
// "sex-differs", "term-differs", "unknown-region", whose validity around today follows the
// local day or CARDLINK_TODAY as the host side's does; one of each other kind of card, "permit"
// (a Hong Kong resident's residence permit), "foreign-2017" (a foreign permanent resident ID
// card), "foreign-2023" (the 2023 version, card type "Y" only); and "ic" (an IC card); the id
// text is their name. False for an unknown name, and SampleHolder and
// SampleKindHolder for a name of a sample of the other sort.
const std::vector<std::string>& SampleCardNames();
bool SampleHolder(const std::string& name, Holder* holder);
bool SampleKindHolder(const std::string& name, KindHolder* holder);
// The card check the sample `name` is made to fail ("expiry", "check-character", ...); null
// for a sample that passes them all, or none of that name.
const char* SampleFails(const std::string& name);
bool SampleCard(const std::string& name, Card* card);

class Simulator {
 public:
  static Simulator& Instance();

  // Back to the initial state: the default reader on USB 1001 (SAM identifier
  // "05.01-20261222-0000001-1234567890") holding the default card; nothing scripted; journal
  // empty; all ports closed; latency 0.
  void Reset();
  // No reader anywhere, nothing scripted (the state to build a scenario from).
  void Clear();
  // Reset(), but the ports stay open as they were, with their baud rates, and the journal
  // keeps its calls: what a user who swaps the card or plugs the reader in and out changes,
  // and no more.
  void ResetKeepingPorts();

  void AttachReader(int port, const std::string& samId);
  void DetachReader(int port);
  // A port that opens but has no reader behind it (the default for ports without a reader).
  // A port that cannot be opened at all:
  void SetUnopenable(int port, bool unopenable);

  bool HasReader(int port) const;
  std::string SamIdOf(int port) const;

  void PlaceCard(int port, const Card& card);
  void RemoveCard(int port);
  bool CardOf(int port, Card* card) const;

  // The next `times` calls of `entry` (on `port`, or any port) return `code` instead of
  // behaving normally (for GetBmp: the decoder returns code and writes nothing).
  void ScriptResult(const std::string& entry, int code, int times = 1, int port = kAnyPort);
  // The next `times` successful calls of `entry` report `length` for its length output
  // `which` (0 the first length argument, 1 the second), whatever the buffer size; the bytes
  // written are still at most the buffer size the module is known to pass.
  void ScriptLength(const std::string& entry, int which, unsigned length, int times = 1);
  // Runs `action` inside the next call of `entry`, before it acts (to remove a card between
  // find and read, for example). That call's scripted result is already taken when the action
  // runs: an action that scripts `entry` scripts the call after it.
  void ScriptAction(const std::string& entry, std::function<void()> action);

  std::vector<Call> Journal() const;
  void ClearJournal();
  bool IsOpen(int port) const;

  // Baud rate per port, kept by SDT_SetCOMBaud (115200 at start).
  unsigned BaudOf(int port) const;

  void SetLatency(std::chrono::microseconds latency);

  // The entries themselves, called by the stand-in libraries, are in sim/entries.h.

 private:
  Simulator();
  void Reset(bool keepPorts);
  struct State;
  std::unique_ptr<State> state_;
  mutable std::mutex mutex_;
  friend struct EntryAccess;
};

// What a scenario file asks of the stand-in beyond the core's state.
struct ScenarioOptions {
  bool virtualSerial = false;     // [serial] virtual=1
  int serialPort = kDefaultPort;  // the reader's port, for the virtual serial reader
  std::string error;              // why loading failed
};

// Loads scenario settings for the simulated reader from a file (sim.ini beside the stand-ins;
// written by `cardlink sim`): Reset(), then the file. Returns false, with the simulator left
// as it was and the reason in options->error, when the file does not exist or is not valid.
// See sim/README.md.
bool LoadScenarioFile(const std::string& path, ScenarioOptions* options = nullptr);
// The same, applied over the running reader with ResetKeepingPorts() instead of Reset(): a
// changed sim.ini while the stand-in is loaded.
bool ReloadScenarioFile(const std::string& path, ScenarioOptions* options = nullptr);

// Whether the scenario file `path` (and the card file it names) can be used, without applying
// it: the same parse as LoadScenarioFile. False with the reason in `error`. Exported for
// `cardlink sim` as the C function sdtsim_CheckScenarioFile(path, error, errorSize), which
// returns 1 or 0 and writes the reason, cut to errorSize - 1 bytes, into `error`.
bool CheckScenarioFile(const std::string& path, std::string* error);

// A reader that is broken beyond use: no port opens. What the stand-in makes of a scenario
// file it cannot use, so that a broken file never reads as the default card.
void MakeBrokenReader();

// Reads a card file ([holder] or [ic], see sim/README.md). False with the reason in `error`.
bool LoadCardFile(const std::string& path, Card* card, std::string* error);

// The virtual reader on a pseudo-terminal: answers the serial-number frame
// AA 00 03 26 26 00 03 BB and the IC-number frame AA 00 03 25 26 00 00 BB with the current card
// of `port` in the simulator, on its own thread.
class VirtualSerialReader {
 public:
  enum class Fault { kNone, kShortReply, kBadStatus, kBadStart, kBadEnd, kNoReply };
  explicit VirtualSerialReader(int port = kDefaultPort);
  ~VirtualSerialReader();  // stops
  bool Start();
  void Stop();
  // The slave side's path; point the host at it with HostSettings::SetSerialDevice.
  std::string SlavePath() const;
  void SetFault(Fault fault);
  // Frames received so far.
  std::vector<std::vector<std::uint8_t>> Requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sdtsim

// CheckScenarioFile for callers that load the core at run time (exported by name; every
// symbol of the core is).
extern "C" int sdtsim_CheckScenarioFile(const char* path, char* error, int errorSize);
// Whether the stand-in takes `value` for `key` of `section` of a scenario file (a value of
// [inject] other than its entry as within an injection): 1 or 0, the reason as above. So
// `cardlink sim` accepts the words that sim.ini accepts, judged by the same parser.
extern "C" int sdtsim_CheckScenarioValue(const char* section, const char* key, const char* value,
                                         char* error, int errorSize);
// The longest latency that [timing] latency-ms takes, in milliseconds: it takes 0 to this.
extern "C" int sdtsim_MaxLatencyMs();
// The sample cards' names that [card] sample takes, "ic" among them, separated by spaces and
// cut to `size` - 1 bytes; gives the whole text's length.
extern "C" int sdtsim_SampleCardNames(char* names, int size);

#endif  // CARDLINK_SIM_SIM_H_
