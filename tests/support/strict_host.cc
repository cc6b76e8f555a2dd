#include "tests/support/strict_host.h"

#include <atomic>
#include <cstring>
#include <mutex>

#if !defined(_WIN32)
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/person_info.h"
#include "host/utility.h"
#endif

namespace testhost {

namespace detail {

enum class Counter { kParses, kMoves, kConversions };
void Count(Counter counter);
int NextResult(Counter counter);
MoveStyle MoveStyleInUse();
bool ConvertsNothing();
char Padding();

}  // namespace detail

namespace {

std::atomic<Host> g_host{Host::kOurs};
// kInTurn: the results in turn; else the one result to return.
constexpr int kInTurn = -1000;
std::atomic<int> g_fixedResult{kInTurn};
std::atomic<int> g_parseTurn{0};
std::atomic<int> g_moveTurn{0};
std::atomic<int> g_parses{0};
std::atomic<int> g_moves{0};
std::atomic<int> g_conversions{0};
std::atomic<MoveStyle> g_moveStyle{MoveStyle::kRename};
std::atomic<bool> g_convertNothing{false};
std::atomic<char> g_padding{' '};

const std::vector<int> kResultsInTurn = {0, -1, 1, 7};

}  // namespace

namespace detail {

void Count(Counter counter) {
  switch (counter) {
    case Counter::kParses:
      ++g_parses;
      break;
    case Counter::kMoves:
      ++g_moves;
      break;
    case Counter::kConversions:
      ++g_conversions;
      break;
  }
}

// Parses and moves advance separate turns: five parses return 0, -1, 1, 7, 0, however many moves
// come between. A fixed result leaves both turns where they are. Any counter other than kParses
// draws on the moves' turn.
int NextResult(Counter counter) {
  const int fixed = g_fixedResult.load();
  if (fixed != kInTurn) return fixed;
  std::atomic<int>& turn = counter == Counter::kParses ? g_parseTurn : g_moveTurn;
  // fetch_add gives calls on different threads different places in the sequence.
  const int at = turn.fetch_add(1);
  return kResultsInTurn[static_cast<size_t>(at) % kResultsInTurn.size()];
}

}  // namespace detail

std::vector<Host> Available() {
#if defined(_WIN32)
  return {Host::kOurs};
#else
  return {Host::kOurs, Host::kStrict};
#endif
}

std::string NameOf(Host host) { return host == Host::kOurs ? "OurHost" : "StrictHost"; }

void Use(Host host) {
#if defined(_WIN32)
  if (host != Host::kOurs) std::abort();
#endif
  g_fixedResult = kInTurn;
  g_parseTurn = 0;
  g_moveTurn = 0;
  g_parses = 0;
  g_moves = 0;
  g_conversions = 0;
  g_moveStyle = MoveStyle::kRename;
  g_convertNothing = false;
  g_padding = ' ';
  g_host = host;
}

Host InUse() { return g_host.load(); }

void ReturnAlways(int result) { g_fixedResult = result; }

void MoveBy(MoveStyle style) { g_moveStyle = style; }

void ConvertNothing(char padding) {
  g_padding = padding;
  g_convertNothing = true;
}

namespace detail {
MoveStyle MoveStyleInUse() { return g_moveStyle.load(); }
bool ConvertsNothing() { return g_convertNothing.load(); }
char Padding() { return g_padding.load(); }
}  // namespace detail

const std::vector<int>& ResultsInTurn() { return kResultsInTurn; }

StrictCalls CallsSoFar() {
  // The counters are loaded one by one, so the three form a consistent set only while no other
  // thread is calling the host.
  StrictCalls calls;
  calls.parses = g_parses.load();
  calls.moves = g_moves.load();
  calls.conversions = g_conversions.load();
  return calls;
}

}  // namespace testhost

#if !defined(_WIN32)

namespace {

using testhost::Host;

// Our host's definition of a function that the executable defines too.
template <typename Function>
Function OursOf(const char* mangledName) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  // RTLD_NEXT searches the libraries after this object and so passes over the executable's own
  // definition of the same name. An ordinary call by name would come back to the replacement and
  // recurse. The mangled name encodes the parameter types: if a signature changes, the name and
  // the function pointer type must change with it.
  void* found = dlsym(RTLD_NEXT, mangledName);
  // Stopping here names the missing symbol; a null result would fail later, at the call.
  if (found == nullptr) {
    std::fprintf(stderr, "strict host: our host's %s is not found\n", mangledName);
    std::abort();
  }
  return reinterpret_cast<Function>(found);
}

using ConstructFunction = void (*)(PERSONINFOA*);
using ToLocalFunction = void (*)(PERSONINFOA*);
using ParseFunction = int (*)(PERSONINFOA*, const unsigned char*, int, const unsigned char*, int,
                              const unsigned char*, int, int);
using MoveFunction = int (*)(const std::string&, const std::string&, bool);

ConstructFunction OurConstructor() {
  // The static local is looked up once, on first use, and its initialisation is thread-safe. The
  // constructor is called as a plain function that takes the object's address, which relies on the
  // platform's C++ calling convention.
  static const ConstructFunction f = OursOf<ConstructFunction>("_ZN11PERSONINFOAC1Ev");
  return f;
}
ToLocalFunction OurToLocal() {
  static const ToLocalFunction f = OursOf<ToLocalFunction>("_ZN11PERSONINFOA7toLocalEv");
  return f;
}
ParseFunction OurParse() {
  static const ParseFunction f =
      OursOf<ParseFunction>("_Z11Parse2ndMsgP11PERSONINFOAPKhiS2_iS2_ii");
  return f;
}
MoveFunction OurMove() {
  static const MoveFunction f = OursOf<MoveFunction>(
      "_Z11pnxMoveFileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_b");
  return f;
}

// Asked anew at each call, so a record built under one host may be converted under another if Use
// comes between.
bool Strict() { return testhost::InUse() == Host::kStrict; }

constexpr char kFiller = 'Z';
constexpr char kHostsOwn = 'R';

// The ten text fields of the record, each with its width.
template <typename Visit>
void ForEachField(PERSONINFOA* r, Visit visit) {
  visit(r->name, sizeof r->name);
  visit(r->sex, sizeof r->sex);
  visit(r->nation, sizeof r->nation);
  visit(r->birthday, sizeof r->birthday);
  visit(r->address, sizeof r->address);
  visit(r->cardId, sizeof r->cardId);
  visit(r->police, sizeof r->police);
  visit(r->validStart, sizeof r->validStart);
  visit(r->validEnd, sizeof r->validEnd);
  visit(r->newestAddress, sizeof r->newestAddress);
}

// Makes each text an empty string without clearing the bytes behind it: a field of width 4 holds
// 0, 'Z', 'Z', 'Z'. Code that reads past the terminator or counts on zeros meets the filler.
void StrictEmpty(PERSONINFOA* r) {
  ForEachField(r, [](char* field, size_t width) {
    std::memset(field, kFiller, width);
    field[0] = '\0';
  });
  std::memset(r->reserved, kHostsOwn, sizeof r->reserved);
}

// A POSIX path of a host path, whose folders are separated by backslashes.
std::string PosixPath(const std::string& path) {
  std::string posix = path;
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  return posix;
}

}  // namespace

PERSONINFOA::PERSONINFOA() {
  if (Strict()) {
    StrictEmpty(this);
  } else {
    // Runs our host's constructor on this same memory, so nothing may be set up after it that it
    // should not lose.
    OurConstructor()(this);
  }
}

void PERSONINFOA::toLocal() {
  if (!Strict()) {
    OurToLocal()(this);
    return;
  }
  testhost::detail::Count(testhost::detail::Counter::kConversions);
  if (testhost::detail::ConvertsNothing()) return;
  ForEachField(this, [](char* field, size_t width) {
    size_t length = strnlen(field, width);
    while (length > 0 && field[length - 1] == ' ') --length;
    std::memset(field + length, 0, width - length);
  });
}

int Parse2ndMsg(PERSONINFOA* info, const unsigned char* text, int textLength,
                const unsigned char* additional, int additionalLength, const unsigned char* photo,
                int photoLength, int flags) {
  if (!Strict()) {
    return OurParse()(info, text, textLength, additional, additionalLength, photo, photoLength,
                      flags);
  }
  testhost::detail::Count(testhost::detail::Counter::kParses);
  const int result = testhost::detail::NextResult(testhost::detail::Counter::kParses);
  if (info == nullptr) return result;
  // The texts are our host's parse, into a record of the strict host's own; the caller's
  // record gets them padded, and nothing beyond its 296 bytes is touched.
  PERSONINFOA parsed;
  OurParse()(&parsed, text, textLength, additional, additionalLength, photo, photoLength, flags);
  char* const target = reinterpret_cast<char*>(info);
  const char* const source = reinterpret_cast<const char*>(&parsed);
  const bool unconverted = testhost::detail::ConvertsNothing();
  const char padding = unconverted ? testhost::detail::Padding() : ' ';
  ForEachField(&parsed, [&](char* field, size_t width) {
    char* to = target + (field - source);
    const size_t length = strnlen(field, width);
    // Unconverted, the validity end takes the 20 bytes it shares with the host's own data.
    if (unconverted && field == parsed.validEnd) {
      width = static_cast<size_t>(parsed.newestAddress - parsed.validEnd);
    }
    std::memcpy(to, field, length);
    std::memset(to + length, padding, width - 1 - (length < width - 1 ? length : width - 1));
    to[width - 1] = '\0';
  });
  return result;
}

int pnxMoveFile(const std::string& from, const std::string& to, bool replace) {
  if (!Strict()) return OurMove()(from, to, replace);
  testhost::detail::Count(testhost::detail::Counter::kMoves);
  const int result = testhost::detail::NextResult(testhost::detail::Counter::kMoves);
  const std::string source = PosixPath(from);
  const std::string target = PosixPath(to);
  struct stat info;
  if (!replace && lstat(target.c_str(), &info) == 0) return result;
  const size_t slash = target.rfind('/');
  if (slash != std::string::npos) mkdir(target.substr(0, slash).c_str(), 0755);
  const testhost::MoveStyle style = testhost::detail::MoveStyleInUse();
  // A rename cannot cross file systems: then the file is copied, as any move does.
  if (style == testhost::MoveStyle::kRename &&
      (std::rename(source.c_str(), target.c_str()) == 0 || errno != EXDEV)) {
    return result;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) return result;
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  in.close();
  if (style == testhost::MoveStyle::kDamagingCopy && !bytes.empty()) bytes.back() ^= 1;
  std::remove(target.c_str());
  std::ofstream out(target, std::ios::binary);
  out << bytes;
  out.close();
  if (out && style != testhost::MoveStyle::kCopyKeepingSource) std::remove(source.c_str());
  return result;
}

#endif  // !_WIN32
