// Scenario files (sim.ini) and card files for the simulated reader; format in sim/README.md.
#include <ini.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include "host/regular_file.h"
#include "sim/photo.h"
#include "sim/sim.h"
#include "vendor/sdtapi.h"
#include "vendor/wltrs.h"

namespace sdtsim {

namespace {

// The longest latency of a call that [timing] latency-ms takes: a minute.
constexpr long kMaxLatencyMs = 60000;

// "first..last", a range of whole numbers as the refusals name it.
std::string Range(long first, long last) {
  return std::to_string(first) + ".." + std::to_string(last);
}

bool KnownEntry(const std::string& name) {
  for (const char* known : kSdtApiEntryNames) {
    if (name == known) return true;
  }
  return name == kGetBmpName;
}

// Takes a whole decimal number within min..max, both included. On refusal *value keeps what it
// held, so a caller's default survives a bad line.
bool ParseLong(const char* text, long min, long max, long* value) {
  if (text == nullptr || *text == '\0') return false;
  // strtoll reports overflow only through errno and never clears it, so a stale value would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(text, &end, 10);
  // The end pointer must stand on the terminator, so "12x" and "abc" are refused. The range is
  // compared as long long, before the cast, because long has only 32 bits on Windows and the cast
  // could otherwise cut a large number down into the range.
  if (errno != 0 || *end != '\0' || parsed < min || parsed > max) return false;
  *value = static_cast<long>(parsed);
  return true;
}

bool ParseU32(const char* text, std::uint32_t* value) {
  // strtoull accepts a leading minus and wraps the result around, so the sign has to be refused
  // before the conversion.
  if (text == nullptr || *text == '\0' || *text == '-') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed > 0xFFFFFFFFull) return false;
  *value = static_cast<std::uint32_t>(parsed);
  return true;
}

// Reads the digits in pairs, the high digit first and in either case: "3B" gives 3 * 16 + 11 = 59.
// On a bad digit the bytes before it are already written, so the result is usable only when this
// returns true.
bool ParseSerial(const std::string& text, std::array<std::uint8_t, 8>* serial) {
  if (text.size() != 16) return false;
  for (int i = 0; i < 8; ++i) {
    unsigned byte = 0;
    for (int k = 0; k < 2; ++k) {
      char c = text[2 * i + k];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return false;
      byte = byte * 16 + digit;
    }
    (*serial)[i] = static_cast<std::uint8_t>(byte);
  }
  return true;
}

bool IsValidPort(long port) { return SdtIsNumberedPort(port); }

// The folder of `path` ("/" and, on Windows, "\\" separate), "." for a bare file name.
std::string FolderOf(const std::string& path) {
  // "conf/sim.ini" gives "conf"; "sim.ini" has an empty parent and gives ".", so that a "/" and a
  // file name can be appended without the path turning into one from the root.
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? std::string(".") : folder;
}

// Collects the first error of a parse; inih reports its line.
struct ParseErrors {
  std::string first;
  // Returns 0, which is how an inih handler refuses a line, so a handler can end with return
  // Fail(...). By default inih goes on after a refused line and returns the number of the first
  // one, hence later messages must not replace the first.
  int Fail(const std::string& message) {
    if (first.empty()) first = message;
    return 0;
  }
};

// Parses `path` with `handler`; only a regular file of a sane size is read (a FIFO or a link to
// a device would block or never end). On failure `refused` says why the file was not read.
int ParseFile(const std::string& path, ini_handler handler, void* user, std::string* refused) {
  std::FILE* file = host_files::OpenRegularFile(path, host_files::kMaxConfigFileBytes, refused);
  if (file == nullptr) {
    // Describe prints this text for every negative result, so it must not stay empty.
    if (refused->empty()) *refused = "cannot be read";
    return -1;
  }
  // 0 means that every line was taken; a positive result is the number of the first bad line,
  // which Describe puts after the path.
  int result = ini_parse_file(file, handler, user);
  // ini_parse_file leaves the stream open, so it is closed here whatever the result.
  std::fclose(file);
  return result;
}

std::string Describe(const std::string& path, int result, const ParseErrors& errors,
                     const std::string& refused) {
  if (result < 0) return path + ": " + refused;
  // No message was recorded when inih itself could not split the line into a key and a value, as
  // the handler is not called for such a line.
  return path + ":" + std::to_string(result) + ": " +
         (errors.first.empty() ? std::string("not a valid line") : errors.first);
}

// What the lines of a card file have given so far. The has... flags tell a key that was left out
// from one given as 0, which is a valid seed and IC number.
struct CardFile {
  ParseErrors errors;
  Holder holder;
  bool hasHolder = false;
  bool hasIc = false;
  std::uint32_t icNumber = 0;
  bool hasSeed = false;
  std::uint32_t seed = 0;
  bool hasSerial = false;
  std::array<std::uint8_t, 8> serial{};
};

// Called by inih once for each key=value line, with `user` pointing at the CardFile being filled;
// 1 takes the line and 0 refuses it.
int CardFileLine(void* user, const char* section, const char* name, const char* value) {
  CardFile& file = *static_cast<CardFile*>(user);
  std::string s = section, n = name;
  if (s == "holder") {
    // Set by a key and not by the section header: by default inih makes no call for a header
    // alone, so an empty [holder] counts as absent in LoadCardFile.
    file.hasHolder = true;
    struct Key {
      const char* key;
      std::string* field;
    } keys[] = {{"name", &file.holder.name},           {"sex", &file.holder.sex},
                {"nation", &file.holder.nation},       {"birth", &file.holder.birthDate},
                {"address", &file.holder.address},     {"id", &file.holder.idNumber},
                {"authority", &file.holder.authority}, {"start", &file.holder.validStart},
                {"end", &file.holder.validEnd},        {"newest", &file.holder.newestAddress}};
    // The table points into this CardFile, so a match writes straight to the holder's field. The
    // text is not checked here, and a key given twice keeps its last value.
    for (const Key& key : keys) {
      if (n == key.key) {
        *key.field = value;
        return 1;
      }
    }
    if (n == "photo-seed") {
      file.hasSeed = true;
      return ParseU32(value, &file.seed) ? 1 : file.errors.Fail("photo-seed is not a number");
    }
    if (n == "serial") {
      file.hasSerial = true;
      return ParseSerial(value, &file.serial) ? 1 : file.errors.Fail("serial is not 16 hex digits");
    }
    return file.errors.Fail("unknown key '" + n + "' in [holder]");
  }
  if (s == "ic" && n == "number") {
    file.hasIc = true;
    return ParseU32(value, &file.icNumber) ? 1 : file.errors.Fail("number is not a 32-bit number");
  }
  return file.errors.Fail("unknown key '" + n + "' in [" + s + "]");
}

// One scripted result from [inject]. Left-out keys mean one call on any port; the code has no
// default, and ParseScenario refuses an injection without it.
struct Injection {
  std::string entry;
  long code = 0;
  bool hasCode = false;
  long times = 1;
  long port = kAnyPort;
};

// The settings as parsed, with the values that hold for keys left out. Nothing here touches the
// simulator until ApplyScenarioFile, so a file that fails halfway changes nothing.
struct ScenarioFile {
  ParseErrors errors;
  bool noReader = false;
  long port = kDefaultPort;
  bool hasSam = false;
  std::string sam;
  std::string sample = "default";
  std::string cardFile;
  bool hasIcNumber = false;
  std::uint32_t icNumber = 0;
  std::vector<Injection> injections;
  long latencyMs = 0;
  bool virtualSerial = false;
  std::vector<std::string> sequence;  // [card] sequence: sample names or "none"
};

// The cards of [card] sequence, put on the reader one after the other: the next at each find.
struct CardSequence {
  int port = kDefaultPort;
  std::vector<std::pair<bool, Card>> cards;  // (a card, the card); false: no card
  std::size_t next = 0;
};

// At the next find, puts the sequence's next card on the reader (or takes the card off), and
// arms the find after it, until the last of the sequence, which stays.
void ArmSequence(const std::shared_ptr<CardSequence>& sequence) {
  // A scripted action runs once, so each find has to arm the next. The lambda holds the shared
  // pointer, which keeps the list and its position alive after ApplyScenarioFile returns, for as
  // long as an action is pending.
  Simulator::Instance().ScriptAction("SDT_StartFindIDCard", [sequence] {
    const auto& placed = sequence->cards[sequence->next];
    if (placed.first) {
      Simulator::Instance().PlaceCard(sequence->port, placed.second);
    } else {
      Simulator::Instance().RemoveCard(sequence->port);
    }
    // With two entries, the first find places cards[0] and arms again as 1 < 2; the second places
    // cards[1] and stops at 2. The list must not be empty, since the index is used before it is
    // compared.
    if (++sequence->next < sequence->cards.size()) ArmSequence(sequence);
  });
}

int ScenarioLine(void* user, const char* section, const char* name, const char* value) {
  ScenarioFile& file = *static_cast<ScenarioFile*>(user);
  ParseErrors& errors = file.errors;
  std::string s = section, n = name, v = value;
  if (s == "reader") {
    if (n == "port") {
      if (v == "none") {
        file.noReader = true;
        return 1;
      }
      // ParseLong checks only the outer ends, between which lie numbers that are neither serial
      // nor USB ports; IsValidPort refuses those.
      return ParseLong(value, kSdtFirstSerialPort, kSdtLastUsbPort, &file.port) &&
                     IsValidPort(file.port)
                 ? 1
                 : errors.Fail("port is not " + Range(kSdtFirstSerialPort, kSdtLastSerialPort) +
                               ", " + Range(kSdtFirstUsbPort, kSdtLastUsbPort) + " or none");
    }
    if (n == "sam") {
      file.hasSam = true;
      file.sam = v;
      return 1;
    }
  } else if (s == "card") {
    if (n == "sample") {
      Card unused;
      if (v != "none" && !SampleCard(v, &unused))
        return errors.Fail("unknown sample card '" + v + "'");
      file.sample = v;
      return 1;
    }
    if (n == "file") {
      file.cardFile = v;
      return 1;
    }
    if (n == "ic-number") {
      file.hasIcNumber = true;
      return ParseU32(value, &file.icNumber) ? 1 : errors.Fail("ic-number is not a 32-bit number");
    }
    if (n == "sequence") {
      // A repeated sequence key replaces the earlier list instead of adding to it.
      file.sequence.clear();
      std::istringstream names(v);
      for (std::string name; names >> name;) {
        Card unused;
        if (name != "none" && !SampleCard(name, &unused)) {
          return errors.Fail("unknown sample card '" + name + "' in sequence");
        }
        file.sequence.push_back(name);
      }
      return file.sequence.empty() ? errors.Fail("sequence names no card") : 1;
    }
  } else if (s == "inject") {
    // Each entry key starts a new injection, and the code, times and port lines after it apply to
    // that one until the next entry. The order of lines within [inject] therefore matters.
    if (n == "entry") {
      if (!KnownEntry(v)) return errors.Fail("unknown entry '" + v + "'");
      file.injections.push_back(Injection());
      file.injections.back().entry = v;
      return 1;
    }
    if (file.injections.empty()) return errors.Fail("[inject] must begin with entry=");
    Injection& injection = file.injections.back();
    if (n == "code") {
      injection.hasCode = true;
      // The lower bound is written as a subtraction because 2147483648 does not fit a 32-bit long.
      return ParseLong(value, -2147483647L - 1, 2147483647L, &injection.code)
                 ? 1
                 : errors.Fail("code is not a whole number of 32 bits");
    }
    if (n == "times") {
      return ParseLong(value, 1, 1000000, &injection.times)
                 ? 1
                 : errors.Fail("times is not a whole number 1..1000000");
    }
    if (n == "port") {
      // kAnyPort is -1 and so below this range; an injection for any port is had by leaving the
      // key out.
      return ParseLong(value, 0, kSdtLastUsbPort, &injection.port)
                 ? 1
                 : errors.Fail("port is not a port number");
    }
  } else if (s == "timing") {
    if (n == "latency-ms") {
      return ParseLong(value, 0, kMaxLatencyMs, &file.latencyMs)
                 ? 1
                 : errors.Fail("latency-ms is not " + Range(0, kMaxLatencyMs));
    }
  } else if (s == "serial") {
    if (n == "virtual") {
      if (v != "0" && v != "1") return errors.Fail("virtual is not 0 or 1");
      file.virtualSerial = v == "1";
      return 1;
    }
  }
  // Reached for an unknown section as well as for an unknown key in a known one, since the
  // branches above return only for keys they know.
  return errors.Fail("unknown key '" + n + "' in [" + s + "]");
}

}  // namespace

bool LoadCardFile(const std::string& path, Card* card, std::string* error) {
  CardFile file;
  std::string refused;
  int result = ParseFile(path, CardFileLine, &file, &refused);
  std::string reason;
  if (result != 0) {
    reason = Describe(path, result, file.errors, refused);
  } else if (file.hasHolder == file.hasIc) {
    // Equal flags mean both sections or neither. A card is one kind or the other, so exactly one
    // must be given.
    reason = path + ": needs either [holder] or [ic]";
  }
  if (!reason.empty()) {
    if (error != nullptr) *error = reason;
    return false;
  }
  if (file.hasIc) {
    *card = MakeIcCard(file.icNumber);
    return true;
  }
  // Without a seed, the portrait follows from the ID number, so that holders differ. Without a
  // serial, the card's (its chip's, which the select gives) follows from all it holds, as two
  // cards never share a chip: a card issued again with another name is another chip.
  const std::string& id = file.holder.idNumber;
  // Holders with the same ID number and no photo-seed therefore share a portrait, while the name
  // or address has no effect on it.
  std::uint32_t digest = Crc32(reinterpret_cast<const std::uint8_t*>(id.data()), id.size());
  std::uint32_t seed = file.hasSeed ? file.seed : digest;
  std::array<std::uint8_t, 8> serial = file.serial;
  if (!file.hasSerial) {
    // The additional message is joined to the text message so that a change of the newest address
    // alone also changes the checksum.
    std::vector<std::uint8_t> held = EncodeTextMessage(file.holder);
    const std::vector<std::uint8_t> additional = EncodeAdditionalMessage(file.holder.newestAddress);
    held.insert(held.end(), additional.begin(), additional.end());
    const std::uint32_t whole = Crc32(held.data(), held.size());
    // Bytes 0 to 3 come from the checksum of all the data and bytes 4 to 7 from that of the ID
    // number, lowest byte first. Byte 5, for example, is bits 8 to 15 of digest, XORed with the
    // low byte of 5 * 0x3B = 0x127, that is 0x27.
    for (int i = 0; i < 8; ++i) {
      serial[i] =
          static_cast<std::uint8_t>(((i < 4 ? whole : digest) >> (8 * (i % 4))) ^ (i * 0x3B));
    }
  }
  *card = MakeIdentityCard(file.holder, seed, serial);
  return true;
}

namespace {

// The scenario of `path` and its card, parsed but not applied. False with the reason.
bool ParseScenario(const std::string& path, ScenarioFile* file, Card* card, bool* hasCard,
                   std::string* error) {
  std::string refused;
  int result = ParseFile(path, ScenarioLine, file, &refused);
  if (result != 0) {
    *error = Describe(path, result, file->errors, refused);
    return false;
  }
  // Checked only after the whole file is read, because code may stand on any line after its entry.
  for (const Injection& injection : file->injections) {
    if (!injection.hasCode) {
      *error = path + ": [inject] entry=" + injection.entry + " has no code=";
      return false;
    }
  }
  *hasCard = false;
  // A card file wins over sample, and ic-number counts only with sample=ic. With sample=none and
  // no file, hasCard stays false and the reader is left empty.
  if (!file->cardFile.empty()) {
    // A relative card file is sought beside the scenario file, not in the working directory:
    // "card.ini" named in "conf/sim.ini" is "conf/card.ini". The leading slash is tested by itself
    // because on Windows a path without a drive is not absolute to std::filesystem.
    std::string cardPath =
        file->cardFile[0] == '/' || std::filesystem::path(file->cardFile).is_absolute()
            ? file->cardFile
            : FolderOf(path) + "/" + file->cardFile;
    if (!LoadCardFile(cardPath, card, error)) return false;
    *hasCard = true;
  } else if (file->sample == "ic" && file->hasIcNumber) {
    *card = MakeIcCard(file->icNumber);
    *hasCard = true;
  } else if (file->sample != "none") {
    *hasCard = SampleCard(file->sample, card);
  }
  return true;
}

}  // namespace

bool CheckScenarioFile(const std::string& path, std::string* error) {
  ScenarioFile file;
  Card card;
  bool hasCard = false;
  std::string reason;
  bool usable = ParseScenario(path, &file, &card, &hasCard, &reason);
  // ParseScenario writes a reason only when it fails, so success leaves an empty text here.
  if (error != nullptr) *error = reason;
  return usable;
}

namespace {

bool ApplyScenarioFile(const std::string& path, ScenarioOptions* options, bool keepPorts) {
  ScenarioOptions ignored;
  if (options == nullptr) options = &ignored;
  ScenarioFile file;
  Card card;
  bool hasCard = false;
  // Everything that can be refused is refused here, the card file included, before the simulator
  // is first touched.
  if (!ParseScenario(path, &file, &card, &hasCard, &options->error)) return false;

  Simulator& sim = Simulator::Instance();
  if (keepPorts) {
    sim.ResetKeepingPorts();
  } else {
    sim.Reset();
  }
  // The default SAM identifier is read from the reader that the reset has just attached, so this
  // must come before that reader is detached.
  std::string sam = file.hasSam ? file.sam : sim.SamIdOf(kDefaultPort);
  // The scenario's reader may sit on another port, or there may be none; without this the default
  // reader would remain beside it.
  sim.DetachReader(kDefaultPort);
  int port = static_cast<int>(file.port);
  if (!file.noReader) {
    sim.AttachReader(port, sam);
    if (hasCard) sim.PlaceCard(port, card);
  }
  // Scripted after the reset, which clears whatever was scripted before.
  for (const Injection& injection : file.injections) {
    sim.ScriptResult(injection.entry, static_cast<int>(injection.code),
                     static_cast<int>(injection.times), static_cast<int>(injection.port));
  }
  // Until the first find, the reader holds the card chosen by sample or file; the sequence then
  // takes over.
  if (!file.sequence.empty() && !file.noReader) {
    auto sequence = std::make_shared<CardSequence>();
    sequence->port = port;
    for (const std::string& name : file.sequence) {
      // Declared inside the loop so that a "none" entry carries a blank card and not the one
      // before it.
      Card placed;
      const bool isCard = name != "none" && SampleCard(name, &placed);
      sequence->cards.emplace_back(isCard, placed);
    }
    ArmSequence(sequence);
  }
  sim.SetLatency(std::chrono::milliseconds(file.latencyMs));
  options->virtualSerial = file.virtualSerial;
  options->serialPort = port;
  options->error.clear();
  return true;
}

}  // namespace

bool LoadScenarioFile(const std::string& path, ScenarioOptions* options) {
  return ApplyScenarioFile(path, options, false);
}

bool ReloadScenarioFile(const std::string& path, ScenarioOptions* options) {
  return ApplyScenarioFile(path, options, true);
}

void MakeBrokenReader() {
  Simulator& sim = Simulator::Instance();
  sim.Clear();
  // Walks the serial numbers and blocks each one together with its counterpart of the other kind,
  // so one loop covers both ranges.
  for (int port = kSdtFirstSerialPort; port <= kSdtLastSerialPort; ++port) {
    sim.SetUnopenable(port, true);
    sim.SetUnopenable(SdtOtherKindPort(port), true);
  }
}

}  // namespace sdtsim

namespace {

// Writes `text` into `buffer`, cut to `size` - 1 bytes, and gives its whole length.
int CopyOut(const std::string& text, char* buffer, int size) {
  // A null buffer or a size of 0 just asks for the length. The test also keeps size - 1 from
  // wrapping around to a huge count.
  if (buffer != nullptr && size > 0) {
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  // A result of `size` or more tells the caller that the text was cut: "ic default" into 5 bytes
  // writes "ic d" and returns 10.
  return static_cast<int>(text.size());
}

}  // namespace

int sdtsim_CheckScenarioFile(const char* path, char* error, int errorSize) {
  std::string reason;
  bool usable = sdtsim::CheckScenarioFile(path != nullptr ? path : "", &reason);
  CopyOut(reason, error, errorSize);
  return usable ? 1 : 0;
}

int sdtsim_CheckScenarioValue(const char* section, const char* key, const char* value, char* error,
                              int errorSize) {
  // Returns before `error` is written, so on a null argument the caller's buffer keeps its old
  // contents.
  if (section == nullptr || key == nullptr || value == nullptr) return 0;
  sdtsim::ScenarioFile file;
  // A value of an injection is judged within one.
  if (std::strcmp(section, "inject") == 0 && std::strcmp(key, "entry") != 0) {
    // A blank injection gives code, times and port something to fill; otherwise ScenarioLine would
    // refuse them for lacking an entry.
    file.injections.push_back(sdtsim::Injection());
  }
  // The line goes into a throwaway ScenarioFile, so just this one value is judged: a card file's
  // name is taken without opening the file, and rules that span lines, such as an entry needing a
  // code, are not applied.
  const bool taken = sdtsim::ScenarioLine(&file, section, key, value) == 1;
  CopyOut(file.errors.first, error, errorSize);
  return taken ? 1 : 0;
}

int sdtsim_MaxLatencyMs() { return static_cast<int>(sdtsim::kMaxLatencyMs); }

int sdtsim_SampleCardNames(char* names, int size) {
  std::string all;
  for (const std::string& name : sdtsim::SampleCardNames()) all += (all.empty() ? "" : " ") + name;
  return CopyOut(all, names, size);
}
