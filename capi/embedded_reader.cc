#include "capi/embedded_reader.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "capi/library_platform.h"
#include "capi/reasons.h"
#include "host/host_settings.h"
#include "serve/image.h"
#include "serve/photo.h"
#include "session/host_setup.h"
#include "session/output.h"
#include "session/texts.h"
#include "session/watch_poll.h"

namespace cardlink {
namespace {

constexpr char kModuleFile[] = CARDLINK_MODULE_FILE;
constexpr unsigned kMinimumInterval = 50;
// A lost reader is initialised again after this, doubling up to the maximum, as the service
// does.
constexpr std::chrono::milliseconds kBackoffMinimum{500};
constexpr std::chrono::milliseconds kBackoffMaximum{10000};

// The smallest options a caller may pass: the size and the program folder.
constexpr size_t kOptionsMinimum = offsetof(cardlink_options, program_folder) + sizeof(char*);

// The option at `offset` of `in`, when its size reaches it; empty for NULL.
std::string Field(const cardlink_options* in, size_t offset, const char* const* field) {
  if (in->size < offset + sizeof(char*) || *field == nullptr) return std::string();
  return *field;
}

// The program folder named to the host.
void UseProgramFolder(const std::string& folder) { HostSettings::SetProgramFolder(folder); }

// The executable named to the module: this library's file in the program folder, so that the
// module, which looks for the vendor libraries beside the process's executable, finds them in
// the program folder (a file of that name need not be there).
std::string ExecutableIn(const std::string& folder) {
#if defined(_WIN32)
  return folder + "\\" + LibraryFileName();
#else
  return folder + "/" + LibraryFileName();
#endif
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::string bytes(kMaxPhotoFile + 1, '\0');
  in.read(&bytes[0], static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes.size() > kMaxPhotoFile ? std::string() : bytes;
}

}  // namespace

cardlink_status TakeOptions(const cardlink_options* in, EmbeddedOptions* out, std::string* error) {
  *out = EmbeddedOptions();
  if (in == nullptr) return CARDLINK_OK;
  if (in->size < kOptionsMinimum || in->size > sizeof(cardlink_options)) {
    *error = Say(Text::kCapiOptionsSize, {std::to_string(in->size), std::to_string(kOptionsMinimum),
                                          std::to_string(sizeof(cardlink_options))});
    return CARDLINK_E_OPTIONS;
  }
  out->programFolder = Field(in, offsetof(cardlink_options, program_folder), &in->program_folder);
  out->workingFolder = Field(in, offsetof(cardlink_options, working_folder), &in->working_folder);
  const std::string dir = Field(in, offsetof(cardlink_options, device_dir), &in->device_dir);
  if (!dir.empty()) out->deviceDir = dir;
  out->language = Field(in, offsetof(cardlink_options, language), &in->language);
  return CARDLINK_OK;
}

std::string DefaultProgramFolder() {
  const std::string own = LibraryFolder();
  if (!own.empty() && IsFile(own + "/" + kModuleFile)) return own;
  return CARDLINK_INSTALLED_PROGRAM_FOLDER;
}

void EnsureTexts() {
  static std::once_flag once;
  std::call_once(once, [] {
    HostSettings::SetProgramFolder(DefaultProgramFolder());
    // The locale's choice never fails.
    static_cast<void>(SetUpLanguage(""));
  });
}

EmbeddedReader::~EmbeddedReader() {
  // The last holder is never the watch's thread: Close() has ended it before the handle went.
  Close();
}

cardlink_status EmbeddedReader::Open(const EmbeddedOptions& options, cardlink_reason* reason) {
  std::lock_guard<std::mutex> lock(lock_);
  const std::string folder =
      options.programFolder.empty() ? DefaultProgramFolder() : Absolute(options.programFolder);
  if (!IsFile(folder + "/" + kModuleFile)) {
    SetLastError(Say(Text::kCapiNoProgramFolder, {folder, kModuleFile}));
    return CARDLINK_E_OPTIONS;
  }
  UseProgramFolder(folder);
  const Status language = SetUpLanguage(options.language);
  if (!language.ok()) {
    SetLastError(language.message());
    return CARDLINK_E_OPTIONS;
  }
  if (!IHardware::IsDeviceDirName(options.deviceDir)) {
    SetLastError(Say(Text::kCapiDeviceDir, {options.deviceDir}));
    return CARDLINK_E_OPTIONS;
  }
  ToolOptions tool;
  tool.command = "read";
  tool.deviceDir = options.deviceDir;
  tool.workdir = options.workingFolder;
  tool.json = true;
  sessionOptions_.executablePath = ExecutableIn(folder);
  const Status prepared = PrepareHost(tool, &sessionOptions_);
  if (!prepared.ok()) {
    SetLastError(prepared.message());
    return CARDLINK_E_OPTIONS;
  }
  const bool ready = MakeReady();
  if (reason != nullptr) *reason = ready ? CARDLINK_REASON_OK : CReasonOf(notReadyCode_);
  SetLastError(ready ? std::string() : notReady_.lastError);
  return ready ? CARDLINK_OK : CARDLINK_E_READER;
}

bool EmbeddedReader::MakeReady() {
  if (initialized_) return true;
  notReady_ = ReadRun();
  if (!loaded_) {
    session_.reset();  // one session at a time: the old one unloads the module first
    session_ = std::make_unique<ReaderSession>(sessionOptions_);
    const Status loaded = session_->Load();
    loaded_ = loaded.ok();
    if (!loaded_) {
      ReadFacts facts;
      facts.stage = ReadStage::kModuleNotLoaded;
      notReady_.lastError = loaded.message();
      const ReadVerdict verdict = JudgeRead(facts);
      notReady_.reason = verdict.reason;
      notReadyCode_ = verdict.code;
      return false;
    }
  }
  const Status initialized = session_->Initialize();
  initialized_ = initialized.ok();
  notReady_.AddRecord(session_->initialization(), true);
  notReady_.simulated = session_->simulated();
  session_->ClearRecords();
  if (initialized_) return true;
  notReady_.lastError = initialized.message();
  notReady_.libraryProblems = session_->libraryProblems();
  const ReadVerdict verdict = InitializationVerdict(initialized);
  notReady_.reason = verdict.reason;
  notReadyCode_ = verdict.code;
  notReady_.TakeInfo(session_->device());
  return false;
}

cardlink_status EmbeddedReader::Read(int flags, std::string* document, cardlink_reason* reason) {
  std::lock_guard<std::mutex> lock(lock_);
  haveRead_ = true;
  photoPath_.clear();
  if (!MakeReady()) {
    document_ = ReadDocument(notReady_).dump();
    *document = document_;
    *reason = CReasonOf(notReadyCode_);
    SetLastError(notReady_.lastError);
    return CARDLINK_OK;
  }
  const ReadOutcome outcome = ReadAndKeep(flags);
  *document = document_;
  *reason = CReasonOf(outcome.code);
  SetLastError(outcome.lastError);
  return CARDLINK_OK;
}

ReadOutcome EmbeddedReader::ReadAndKeep(int flags) {
  ReadOutcome outcome = session_->Read(ReadRequest{});
  Keep(outcome, flags);
  return outcome;
}

void EmbeddedReader::Keep(const ReadOutcome& outcome, int flags) {
  haveRead_ = true;
  photoPath_.clear();
  Json read = ReadDocument(*session_, outcome);
  if ((flags & CARDLINK_READ_PHOTO_PNG) != 0) {
    read["photo"] = outcome.result ? Json(PhotoJson(outcome.headFile)) : Json(nullptr);
  }
  if (!outcome.headFile.empty()) {
    photoPath_ = Absolute(PlatformPath(outcome.headFile));
  }
  document_ = read.dump();
}

cardlink_status EmbeddedReader::Document(std::string* document) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!haveRead_) {
    SetLastError(Say(Text::kCapiNothingRead, {std::to_string(handle_)}));
    return CARDLINK_E_READER;
  }
  *document = document_;
  SetLastError("");
  return CARDLINK_OK;
}

cardlink_status EmbeddedReader::Photo(int form, std::string* bytes) {
  std::lock_guard<std::mutex> lock(lock_);
  if (form != CARDLINK_PHOTO_BMP_PATH && form != CARDLINK_PHOTO_BMP && form != CARDLINK_PHOTO_PNG) {
    SetLastError(Say(Text::kCapiUnknownForm, {std::to_string(form)}));
    return CARDLINK_E_OPTIONS;
  }
  std::string bitmap = photoPath_.empty() ? std::string() : ReadFile(photoPath_);
  RgbImage image;
  if (form == CARDLINK_PHOTO_PNG && !bitmap.empty() && DecodeBitmap(bitmap, &image).ok()) {
    *bytes = EncodePng(image);
  } else if (form == CARDLINK_PHOTO_BMP) {
    *bytes = bitmap;
  } else if (form == CARDLINK_PHOTO_BMP_PATH && !bitmap.empty()) {
    *bytes = photoPath_;
  } else {
    bytes->clear();
  }
  if (bytes->empty()) {
    SetLastError(Say(Text::kCapiNoPhoto));
    return CARDLINK_E_NO_PHOTO;
  }
  SetLastError("");
  return CARDLINK_OK;
}

cardlink_status EmbeddedReader::StartWatch(unsigned intervalMs, int flags,
                                           cardlink_watch_callback callback, void* user) {
  std::lock_guard<std::mutex> lock(watchLock_);
  if (watchThread_.joinable()) {
    SetLastError(Say(Text::kCapiWatchRunning, {std::to_string(handle_)}));
    return CARDLINK_E_BUSY;
  }
  stopWatch_ = false;
  watchThread_ = std::thread(&EmbeddedReader::Watch, this, std::max(intervalMs, kMinimumInterval),
                             flags, callback, user);
  watchThreadId_ = watchThread_.get_id();
  SetLastError("");
  return CARDLINK_OK;
}

cardlink_status EmbeddedReader::StopWatch() {
  std::thread ending;
  {
    std::lock_guard<std::mutex> lock(watchLock_);
    if (watchThread_.joinable() && std::this_thread::get_id() == watchThreadId_) {
      return CARDLINK_E_IN_CALLBACK;
    }
    stopWatch_ = true;
    ending = std::move(watchThread_);
  }
  wake_.notify_all();
  if (ending.joinable()) ending.join();
  return CARDLINK_OK;
}

void EmbeddedReader::Watch(unsigned intervalMs, int flags, cardlink_watch_callback callback,
                           void* user) {
  NameThisThread("cardlink-watch");
  std::unique_ptr<CardWatch> watch;
  while (true) {
    std::vector<Told> told;
    {
      std::lock_guard<std::mutex> lock(lock_);
      // The probe, where the module offers it, once the module is loaded to say so.
      if (watch == nullptr) {
        MakeReady();
        watch = std::make_unique<CardWatch>(session_ != nullptr && session_->CanProbe());
      }
      Poll(watch.get(), flags, &told);
    }
    for (const Told& event : told) {
      {
        std::lock_guard<std::mutex> lock(watchLock_);
        if (stopWatch_) return;
      }
      cardlink_watch_event call{};
      call.size = sizeof call;
      call.kind = event.kind;
      call.placement = event.placement;
      call.reason = event.reason;
      call.document = event.withDocument ? event.document.c_str() : nullptr;
      call.error = event.error.c_str();
      callback(user, &call);
    }
    std::unique_lock<std::mutex> lock(watchLock_);
    if (wake_.wait_for(lock, std::chrono::milliseconds(intervalMs),
                       [this] { return stopWatch_; })) {
      return;
    }
  }
}

void EmbeddedReader::Poll(CardWatch* watch, int flags, std::vector<Told>* told) {
  do {
    const WatchStep step = watch->NextStep();
    if (step == WatchStep::kInitialize) {
      const auto now = std::chrono::steady_clock::now();
      if (now < nextInitialize_) return;
      if (session_ != nullptr) session_->Terminate();
      initialized_ = false;
      if (!MakeReady()) {
        backoff_ = std::clamp(backoff_ * 2, kBackoffMinimum, kBackoffMaximum);
        nextInitialize_ = now + backoff_;
        return;
      }
      backoff_ = std::chrono::milliseconds(0);
      WatchFacts back;
      back.poll = WatchFacts::Poll::kReaderBack;
      Tell(watch->Take(back), nullptr, std::string(), told);
      continue;
    }
    if (!MakeReady()) {
      // A reader that never initialised is lost from the start, and tried again from then on.
      WatchFacts lost;
      lost.poll = WatchFacts::Poll::kReaderLost;
      lost.reason = notReadyCode_;
      Tell(watch->Take(lost), nullptr, notReady_.lastError, told);
      backoff_ = kBackoffMinimum;
      nextInitialize_ = std::chrono::steady_clock::now() + backoff_;
      return;
    }
    // The probe or the read, and the health check after a failed one, as the tool and the
    // service take them.
    const WatchPollStep done = RunWatchStep(step, session_.get(), ReadRequest{});
    if (done.read) Keep(done.outcome, flags);
    if (done.facts.poll == WatchFacts::Poll::kReaderLost) {
      backoff_ = kBackoffMinimum;
      nextInitialize_ = std::chrono::steady_clock::now() + backoff_;
    }
    Tell(watch->Take(done.facts), done.read ? &done.outcome : nullptr,
         done.read ? done.outcome.lastError : done.why, told);
    if (done.facts.poll == WatchFacts::Poll::kReaderLost) return;
  } while (!watch->PollDone());
}

void EmbeddedReader::Tell(const WatchVerdict& verdict, const ReadOutcome* outcome,
                          const std::string& error, std::vector<Told>* told) {
  Told event{};
  event.placement = static_cast<unsigned long>(verdict.placement);
  event.reason = CReasonOf(
      verdict.event == WatchEvent::kNewCard && outcome != nullptr ? outcome->code : verdict.reason);
  switch (verdict.event) {
    case WatchEvent::kNewCard:
      event.kind = CARDLINK_WATCH_CARD;
      event.withDocument = true;
      break;
    case WatchEvent::kRefused:
      event.kind = CARDLINK_WATCH_REFUSED;
      event.withDocument = true;
      break;
    case WatchEvent::kRemoved:
      event.kind = CARDLINK_WATCH_REMOVED;
      break;
    case WatchEvent::kReaderLost:
      event.kind = CARDLINK_WATCH_READER_LOST;
      break;
    case WatchEvent::kReaderBack:
      event.kind = CARDLINK_WATCH_READER_BACK;
      break;
    default:
      return;
  }
  if (event.withDocument) event.document = document_;
  if (event.kind != CARDLINK_WATCH_CARD) event.error = error;
  told->push_back(std::move(event));
}

cardlink_status EmbeddedReader::Close() {
  const cardlink_status stopped = StopWatch();
  if (stopped != CARDLINK_OK) return stopped;
  std::lock_guard<std::mutex> lock(lock_);
  session_.reset();
  loaded_ = false;
  initialized_ = false;
  return CARDLINK_OK;
}

std::string EmbeddedReader::lastError() {
  std::lock_guard<std::mutex> lock(errorLock_);
  return lastError_;
}

void EmbeddedReader::SetLastError(const std::string& text) {
  std::lock_guard<std::mutex> lock(errorLock_);
  lastError_ = text;
}

}  // namespace cardlink
