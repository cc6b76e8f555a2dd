#include "serve/serve_command.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "serve/access_policy.h"
#include "serve/audit_trail.h"
#include "serve/http_service.h"
#include "serve/photo_keeping.h"
#include "serve/reader_worker.h"
#include "serve/service_settings.h"
#include "session/exit_codes.h"
#include "session/output.h"
#include "session/reader_session.h"
#include "session/signals.h"
#include "session/texts.h"
#include "session/whole_number.h"

namespace cardlink {
namespace {

std::mutex g_logMutex;

// One log line on stderr, behind the time of day: one line whatever it says (a module's notice
// comes with the line breaks of its message box), made printable.
void LogLine(const std::string& line) {
  std::time_t now = std::time(nullptr);
  char stamp[16] = "";
  std::tm local{};
#if defined(_WIN32)
  // The two platforms take these arguments in opposite order.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::fprintf(stderr, "%s %s\n", stamp, PrintableLine(line).c_str());
  std::fflush(stderr);
}

bool ParseOctets(const std::string& text, int octets[4]) {
  int count = 0;
  size_t at = 0;
  while (count < 4) {
    size_t end = text.find('.', at);
    std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // A leading zero reads as octal to some parsers (127.0.0.010 is 127.0.0.8 to a browser),
    // so the address is taken only as browsers write it back.
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string::npos ||
        (part.size() > 1 && part[0] == '0'))
      return false;
    // One to three digits are left here, so std::stoi can neither throw nor overflow; the range
    // check has at most 999 to refuse.
    octets[count] = std::stoi(part);
    if (octets[count++] > 255) return false;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count == 4 && text.find('.', at) == std::string::npos;
}

// What a page is told of by name, or relative to the working folder (serve/page_paths.h): the
// folder the reads work in, the folder the service was started in (after --workdir), the
// program folder, the user's home folder, and the device configuration file named with
// --config.
std::vector<KnownPath> KnownPaths(const SessionOptions& session, const std::string& startFolder) {
  std::error_code error;
  const std::string working = std::filesystem::current_path(error).string();
#if defined(_WIN32)
  const char* home = std::getenv("USERPROFILE");
#else
  const char* home = std::getenv("HOME");
#endif
  std::vector<KnownPath> known = {
      {KnownPath::Kind::kWorkingFolder, working, Say(Text::kPathWorkingFolder)},
      {KnownPath::Kind::kFolder, startFolder, Say(Text::kPathStartFolder)},
      {KnownPath::Kind::kFolder, ProgramFolder(), Say(Text::kPathProgramFolder)},
      {KnownPath::Kind::kFolder, home != nullptr ? home : "", Say(Text::kPathHomeFolder)},
      {KnownPath::Kind::kFile, session.configFile, Say(Text::kPathDeviceConfig)},
  };
  return known;
}

}  // namespace

bool SecureContextOrigin(const std::string& origin) {
  if (origin.compare(0, 8, "https://") == 0) return true;
  std::string host = origin.substr(origin.find("://") + 3);
  // Takes the port off. An IPv6 host has colons of its own, so it is cut after its bracket:
  // "[::1]:8080" gives "[::1]", while "app.localhost:3000" is cut at the colon and gives
  // "app.localhost".
  host = host[0] == '[' ? host.substr(0, host.find(']') + 1) : host.substr(0, host.find(':'));
  int octets[4];
  return host == "localhost" || host == "[::1]" ||
         (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0) ||
         (ParseOctets(host, octets) && octets[0] == 127);
}

ListenFault ReadListenAddress(const std::string& listen, bool allowRemote, std::string* address,
                              int* port, bool* remote) {
  size_t colon = listen.rfind(':');
  std::string host = colon == std::string::npos ? "" : listen.substr(0, colon);
  std::string portText = colon == std::string::npos ? "" : listen.substr(colon + 1);
  long long portNumber = 0;
  if (!ParseWholeNumber(portText, {0, 65535}, &portNumber)) return ListenFault::kPort;
  *port = static_cast<int>(portNumber);
  if (host == "localhost") host = "127.0.0.1";
  int octets[4] = {0, 0, 0, 0};
  if (!ParseOctets(host, octets)) return ListenFault::kNotNumeric;
  *remote = octets[0] != 127;
  if (*remote && !allowRemote) return ListenFault::kRemote;
  if (host == "0.0.0.0") return ListenFault::kAnyAddress;
  *address = host;
  return ListenFault::kNone;
}

std::string SayListenFault(ListenFault fault, const std::string& listen) {
  switch (fault) {
    case ListenFault::kNone:
      break;
    case ListenFault::kPort:
      return Say(Text::kServeListenPort);
    case ListenFault::kNotNumeric:
      return Say(Text::kServeListenNotNumeric, {listen.substr(0, listen.rfind(':'))});
    case ListenFault::kRemote:
      return Say(Text::kServeListenRemote);
    case ListenFault::kAnyAddress:
      return Say(Text::kServeListenAnyAddress);
  }
  return std::string();
}

SettingOverrides ServeOverrides(const ToolOptions& tool, const ServeOptions& serve) {
  SettingOverrides options;
  if (!serve.listen.empty()) options.emplace_back("listen", serve.listen);
  if (serve.allowRemote) options.emplace_back("allow-remote", "on");
  for (const std::string& origin : serve.allowOrigins) options.emplace_back("allow-origin", origin);
  if (serve.intervalMs >= 0) options.emplace_back("interval", std::to_string(serve.intervalMs));
  if (serve.maxEventClients >= 0) {
    options.emplace_back("max-clients", std::to_string(serve.maxEventClients));
  }
  if (!tool.lang.empty()) options.emplace_back("lang", tool.lang);
  if (serve.keepPhotoDays >= 0) {
    options.emplace_back("keep-photos", std::to_string(serve.keepPhotoDays));
  }
  if (!serve.audit.empty()) options.emplace_back("audit", serve.audit);
  return options;
}

SettingsVerdict ServeSettings(const ToolOptions& tool, const ServeOptions& serve) {
  const SettingOverrides options = ServeOverrides(tool, serve);
  return JudgeSettings(ReadSettingsFile(SiteSettingsFile()), ReadSettingsFile(UserSettingsFile()),
                       options);
}

namespace {

std::string CurrentFolder() {
  std::error_code error;
  return std::filesystem::current_path(error).string();
}

// Where the audit lines go: the service's log, and on Windows a file of the program data
// folder that is turned over at 1 MB, five old ones kept.
AuditTrail::Sink AuditSink() {
#if defined(_WIN32)
  const char* data = std::getenv("ProgramData");
  const std::string folder = std::string(data == nullptr ? "C:\\ProgramData" : data) + "\\cardlink";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  auto file = std::make_shared<AuditFile>(folder + "\\audit.log", 1024 * 1024, 5);
  return [file](const std::string& line) {
    if (!file->Append(line)) LogLine(line);
  };
#else
  return LogLine;
#endif
}

}  // namespace

int RunServe(const ToolOptions& tool, const ServeOptions& serve,
             const UsageErrorReporter& usageError) {
  ServiceOptions service;
  if (tool.json) {
    return usageError(Say(Text::kServeNoJson));
  }
  const SettingsVerdict verdict = ServeSettings(tool, serve);
  if (!verdict.ok && verdict.errorFrom == SettingsOrigin::kCommandLine) {
    return usageError(verdict.error);
  }
  if (!verdict.ok) {
    // A settings file is no usage of the command: its place, line and reason say it all.
    PrintError(verdict.error);
    return kExitUsage;
  }
  const ServiceSettings& settings = verdict.settings;
  // The language of the settings files, when the command line named none: the run's texts
  // have not been shown yet.
  if (tool.lang.empty() && !settings.lang.empty()) {
    const Status language = SetUpLanguage(settings.lang);
    if (!language.ok()) return usageError(SettingFrom(verdict, "lang") + ": " + language.message());
  }
  const ListenFault listen = ReadListenAddress(settings.listen, settings.allowRemote,
                                               &service.address, &service.port, &service.remote);
  if (listen != ListenFault::kNone) {
    return usageError(
        SayLabelled("--listen " + settings.listen, SayListenFault(listen, settings.listen)));
  }
  std::vector<std::string> warnings;
  for (const std::string& origin : settings.allowOrigins) {
    if (!SecureContextOrigin(origin)) {
      warnings.push_back(Say(Text::kServeOriginNotSecure, {origin}));
    }
  }
  service.allowedOrigins = settings.allowOrigins;
  service.maxEventClients = static_cast<size_t>(settings.maxEventClients);
  service.log = LogLine;
  const AuditTrail audit(settings.audit ? AuditSink() : AuditTrail::Sink());
  service.audit = [&audit](const std::string& origin, const nlohmann::ordered_json& document) {
    audit.Record(origin, document);
  };

  WorkerOptions worker;
  const Status prepared = PrepareHost(tool, &worker.session);
  if (!prepared.ok()) return usageError(prepared.message());
  const std::string startFolder = CurrentFolder();
  // The reads go to a private folder of their own; the folder the service was started in
  // keeps config/hardware.ini and the kept photos.
  PhotoKeeping keeping(CurrentFolder(), settings.keepPhotoDays);
  const Status readFolder = keeping.Prepare(std::string());
  if (!readFolder.ok()) {
    PrintError(readFolder.message());
    return kExitFailed;
  }
  if (chdir(keeping.folder().c_str()) != 0) {
    PrintError(Say(Text::kServeCannotWorkIn, {keeping.folder()}));
    return kExitFailed;
  }
  worker.afterRead = [&keeping] { keeping.AfterRead(); };
  // A service answers no questions; what it shows goes to the log only with --trace.
  worker.session.answer = tool.answer == "yes" ? Answer::kYes : Answer::kNo;
  worker.session.echo = tool.trace;
  worker.pollInterval = std::chrono::milliseconds(settings.intervalMs);
  worker.log = LogLine;
  service.knownPaths = KnownPaths(worker.session, startFolder);

  // The tool's signal rule (session/signals.h), its first acknowledgement a line of this log:
  // INT, TERM and HUP stop the service and terminate the reader, a second one ends it at once.
  SetSignalTexts("", "", Say(Text::kSignalEndedAtOnce));

  // The address first: a service that cannot listen must not take the reader from the one
  // that does.
  ReaderWorker reader(worker);
  HttpService http(&reader, service);
  const Status bound = http.Bind();
  if (!bound.ok()) {
    PrintError(bound.message());
    return kExitFailed;
  }
  const Status started = reader.Start();
  if (!started.ok()) {
    PrintError(started.message());
    return kExitInitFailed;
  }
  for (const std::string& warning : warnings) LogLine(Say(Text::kWarning, {warning}));
  ReaderStatus status = reader.Status();
  const std::string readerState = status.initialized
                                      ? Say(Text::kLogReaderOnPort, {std::to_string(status.port)})
                                      : Say(Text::kLogReaderNotInitialised, {status.lastError});
  LogLine(Say(Text::kLogListening,
              {service.address + ":" + std::to_string(http.BoundPort()),
               status.simulated ? readerState + Say(Text::kLogSimulatedSuffix) : readerState}));
  LogLine(settings.keepPhotoDays > 0
              ? Say(Text::kLogPhotosKept,
                    {std::to_string(settings.keepPhotoDays), keeping.keptFolder()})
              : Say(Text::kLogPhotosNotKept));
  auto removeExpired = [&keeping] {
    const int removed = keeping.RemoveExpired(std::chrono::system_clock::now());
    if (removed > 0) LogLine(Say(Text::kLogPhotosRemoved, {std::to_string(removed)}));
  };
  removeExpired();
  std::atomic<bool> served{false};
  std::thread watcher([&http, &served, &removeExpired] {
    auto nextDay = std::chrono::steady_clock::now() + std::chrono::hours(24);
    while (PendingSignal() == 0 && !served) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (std::chrono::steady_clock::now() >= nextDay) {
        removeExpired();
        nextDay += std::chrono::hours(24);
      }
    }
    if (PendingSignal() != 0)
      LogLine(Say(Text::kLogStoppingOnSignal, {SignalName(PendingSignal())}));
    http.Stop();
  });
  http.Run();
  served = true;
  watcher.join();
  reader.Stop();
  LogLine(Say(Text::kLogStopped));
  return kExitOk;
}

}  // namespace cardlink
