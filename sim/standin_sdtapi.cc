// The stand-in for the vendor's sdtapi.dll: the 17 SDT_ entries, forwarded to the simulation
// core. At load it applies "sim.ini" beside itself when there is one (and starts the virtual
// serial reader the file asks for); a file it cannot use makes a broken reader, on which no
// port opens. While loaded it follows the file: SDT_OpenPort and SDT_StartFindIDCard look at
// its write time and size, and a file changed, made or removed is applied over the running
// reader (open ports stay open), so that a long-running host sees the card swapped or taken
// away and the reader lost and back as `cardlink sim` sets them. The virtual serial reader
// follows the file at the next load only. At unload it stops the virtual serial reader again.
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <type_traits>

#include "sim/entries.h"
#include "sim/sim.h"
#include "sim/simulated_marker.h"
#include "vendor/sdtapi.h"

#if defined(_WIN32)
#define SDTSIM_EXPORT __declspec(dllexport)
#else
#define SDTSIM_EXPORT __attribute__((visibility("default")))
#endif

namespace e = sdtsim::entries;

namespace {
void FollowScenarioFile();
}

extern "C" {

SDTSIM_EXPORT int SDT_CALL SDT_GetCOMBaud(int port, unsigned int* baud) {
  return e::GetCOMBaud(port, baud);
}
SDTSIM_EXPORT int SDT_CALL SDT_SetCOMBaud(int port, unsigned int currentBaud,
                                          unsigned int newBaud) {
  return e::SetCOMBaud(port, currentBaud, newBaud);
}
SDTSIM_EXPORT int SDT_CALL SDT_OpenPort(int port) {
  FollowScenarioFile();
  return e::OpenPort(port);
}
SDTSIM_EXPORT int SDT_CALL SDT_ClosePort(int port) { return e::ClosePort(port); }
SDTSIM_EXPORT int SDT_CALL SDT_GetSAMStatus(int port, int openInside) {
  return e::NotSupported("SDT_GetSAMStatus", port, {openInside});
}
SDTSIM_EXPORT int SDT_CALL SDT_ResetSAM(int port, int openInside) {
  return e::ResetSAM(port, openInside);
}
SDTSIM_EXPORT int SDT_CALL SDT_SetMaxRFByte(int port, unsigned char maxByte, int openInside) {
  return e::NotSupported("SDT_SetMaxRFByte", port, {maxByte, openInside});
}
SDTSIM_EXPORT int SDT_CALL SDT_GetSAMID(int port, unsigned char*, int openInside) {
  return e::NotSupported("SDT_GetSAMID", port, {openInside});
}
SDTSIM_EXPORT int SDT_CALL SDT_GetSAMIDToStr(int port, char* samId, int openInside) {
  return e::GetSAMIDToStr(port, samId, openInside);
}
SDTSIM_EXPORT int SDT_CALL SDT_StartFindIDCard(int port, unsigned char* findInfo, int openInside) {
  FollowScenarioFile();
  return e::StartFindIDCard(port, findInfo, openInside);
}
SDTSIM_EXPORT int SDT_CALL SDT_SelectIDCard(int port, unsigned char* selectInfo, int openInside) {
  return e::SelectIDCard(port, selectInfo, openInside);
}
SDTSIM_EXPORT int SDT_CALL SDT_ReadBaseMsg(int port, unsigned char* text, unsigned int* textLength,
                                           unsigned char* photo, unsigned int* photoLength,
                                           int openInside) {
  return e::ReadBaseMsg(port, text, textLength, photo, photoLength, openInside);
}
SDTSIM_EXPORT int SDT_CALL SDT_ReadMngInfo(int port, unsigned char*, int openInside) {
  return e::NotSupported("SDT_ReadMngInfo", port, {openInside});
}
SDTSIM_EXPORT int SDT_CALL SDT_ReadNewAppMsg(int port, unsigned char* message, unsigned int* length,
                                             int openInside) {
  return e::ReadNewAppMsg(port, message, length, openInside);
}
SDTSIM_EXPORT int SDT_CALL SDT_ReadIINSNDN(int port, unsigned char*, int openInside) {
  return e::NotSupported("SDT_ReadIINSNDN", port, {openInside});
}
SDTSIM_EXPORT int SDT_CALL SDT_ReadIINSNDNToASCII(int port, unsigned char*, int openInside) {
  return e::NotSupported("SDT_ReadIINSNDNToASCII", port, {openInside});
}
SDTSIM_EXPORT int SDT_CALL SDT_ReadFPMsg(int port, unsigned char*, unsigned int*, int openInside) {
  return e::NotSupported("SDT_ReadFPMsg", port, {openInside});
}

}  // extern "C"

// The exports have exactly the types the module calls them through.
#define SDTSIM_SAME_TYPE(name) static_assert(std::is_same_v<decltype(&name), name##_t>, #name)
SDTSIM_SAME_TYPE(SDT_GetCOMBaud);
SDTSIM_SAME_TYPE(SDT_SetCOMBaud);
SDTSIM_SAME_TYPE(SDT_OpenPort);
SDTSIM_SAME_TYPE(SDT_ClosePort);
SDTSIM_SAME_TYPE(SDT_GetSAMStatus);
SDTSIM_SAME_TYPE(SDT_ResetSAM);
SDTSIM_SAME_TYPE(SDT_SetMaxRFByte);
SDTSIM_SAME_TYPE(SDT_GetSAMID);
SDTSIM_SAME_TYPE(SDT_GetSAMIDToStr);
SDTSIM_SAME_TYPE(SDT_StartFindIDCard);
SDTSIM_SAME_TYPE(SDT_SelectIDCard);
SDTSIM_SAME_TYPE(SDT_ReadBaseMsg);
SDTSIM_SAME_TYPE(SDT_ReadMngInfo);
SDTSIM_SAME_TYPE(SDT_ReadNewAppMsg);
SDTSIM_SAME_TYPE(SDT_ReadIINSNDN);
SDTSIM_SAME_TYPE(SDT_ReadIINSNDNToASCII);
SDTSIM_SAME_TYPE(SDT_ReadFPMsg);

namespace {

#if !defined(_WIN32)
// Points the host's serial device of `port` at `path` (empty: back to its default) through the
// host's seam under its C name (host/host_settings.h), looked up in the process: the stand-in
// links no host library, so that it loads into any host, and a host without the seam keeps its
// own devices.
void PointHostSerialDevice(int port, const std::string& path) {
  using SetSerialDevice = void (*)(int, const char*);
  auto set = reinterpret_cast<SetSerialDevice>(dlsym(RTLD_DEFAULT, "cardhost_SetSerialDevice"));
  if (set != nullptr) set(port, path.c_str());
}

// The virtual serial reader that sim.ini asked for, from load to unload.
sdtsim::VirtualSerialReader* g_serialReader = nullptr;
int g_serialPort = 0;

__attribute__((destructor)) void StopSerialReader() {
  if (g_serialReader == nullptr) return;
  PointHostSerialDevice(g_serialPort, "");
  delete g_serialReader;
  g_serialReader = nullptr;
}
#endif

std::string OwnFolder() {
#if defined(_WIN32)
  HMODULE self = nullptr;
  char name[MAX_PATH] = {0};
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCSTR>(&SDT_OpenPort), &self) ||
      GetModuleFileNameA(self, name, sizeof name) == 0) {
    return std::string();
  }
  std::string path = name;
#else
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&SDT_OpenPort), &info) == 0 || info.dli_fname == nullptr) {
    return std::string();
  }
  std::string path = info.dli_fname;
#endif
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// What tells that sim.ini changed: its write time, size and content, or that it is there at
// all. The content counts too because two quick writes of the same size may share a write
// time (coarse file-system clocks, Wine); the file is small, so hashing it at each find is cheap.
struct FileStamp {
  bool exists = false;
  std::filesystem::file_time_type written;
  std::uintmax_t size = 0;
  std::uint64_t digest = 0;
  bool operator==(const FileStamp& other) const {
    return exists == other.exists && written == other.written && size == other.size &&
           digest == other.digest;
  }
};

// FNV-1a over the file's bytes; 0 for a file that cannot be read.
std::uint64_t DigestOf(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::uint64_t digest = 14695981039346656037ULL;
  unsigned char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (std::size_t i = 0; i < got; ++i) digest = (digest ^ buffer[i]) * 1099511628211ULL;
  }
  std::fclose(file);
  return digest;
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  std::error_code error;
  stamp.written = std::filesystem::last_write_time(path, error);
  if (error) return FileStamp();
  stamp.size = std::filesystem::file_size(path, error);
  stamp.exists = !error;
  // Only a regular file of a sane size is read: the scenario parser refuses anything else,
  // and a FIFO in its place must not block the reader.
  if (stamp.exists && std::filesystem::is_regular_file(path, error) && stamp.size <= (1u << 20))
    stamp.digest = DigestOf(path);
  return stamp;
}

// What was applied last. Constant-initialised and without heap memory: the load-time
// constructor below runs before dynamic initialisation would, and the library may be
// unloaded without its destructors.
std::mutex g_followMutex;
bool g_following = false;  // the stand-in's folder is known
FileStamp g_applied;

std::string ScenarioPath() { return OwnFolder() + "/sim.ini"; }

void ReportBrokenScenario(const std::string& error) {
  // Never the default card for a file that was meant to say otherwise: a broken reader.
  sdtsim::MakeBrokenReader();
  std::fprintf(stderr,
               "sdtapi.dll (simulated): %s; the simulated reader answers as a broken "
               "reader (no port opens)\n",
               error.c_str());
}

void FollowScenarioFile() {
  std::lock_guard<std::mutex> lock(g_followMutex);
  if (!g_following) return;
  std::string path = ScenarioPath();
  FileStamp now = StampOf(path);
  if (now == g_applied) return;
  g_applied = now;
  if (!now.exists) {
    sdtsim::Simulator::Instance().ResetKeepingPorts();
    return;
  }
  sdtsim::ScenarioOptions options;
  if (!sdtsim::ReloadScenarioFile(path, &options)) ReportBrokenScenario(options.error);
}

__attribute__((constructor)) void ApplyScenarioBesideUs() {
  std::string folder = OwnFolder();
  if (folder.empty()) return;
  std::string path = ScenarioPath();
  {
    std::lock_guard<std::mutex> lock(g_followMutex);
    g_following = true;
    g_applied = StampOf(path);
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  sdtsim::ScenarioOptions options;
  if (!sdtsim::LoadScenarioFile(path, &options)) {
    ReportBrokenScenario(options.error);
    return;
  }
  if (!options.virtualSerial) return;
#if defined(_WIN32)
  std::fprintf(stderr, "sdtapi.dll (simulated): no virtual serial reader on Windows\n");
#else
  g_serialReader = new sdtsim::VirtualSerialReader(options.serialPort);
  if (!g_serialReader->Start()) {
    std::fprintf(stderr, "sdtapi.dll (simulated): the virtual serial reader did not start\n");
    delete g_serialReader;
    g_serialReader = nullptr;
    return;
  }
  g_serialPort = options.serialPort;
  PointHostSerialDevice(g_serialPort, g_serialReader->SlavePath());
#endif
}

}  // namespace

// The mark of the simulated reader (sim/simulated_marker.h).
extern "C" SDTSIM_EXPORT const char* SDTSIM_SimulatedReader() { return SDTSIM_MARKER_TEXT; }
static_assert(std::is_same_v<decltype(&SDTSIM_SimulatedReader), SdtsimSimulatedReader_t>);
