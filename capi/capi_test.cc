// The C interface on a copy of the program folder with the simulated reader: its misuse is
// answered by codes and texts, never a crash (a table of cases, also run under the sanitizers);
// a read gives the document of `cardlink read --json`, the photo comes in each form.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "capi/cardlink.h"
#include "gtest/gtest.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class CapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(variable);
    dist_ = (fs::path(scratch_.path()) / "cardlink").string();
    fs::copy(CARDLINK_DIST_DIR, dist_, fs::copy_options::recursive);
    fs::remove(fs::path(dist_) / "hardware/sdt/sim.ini");
    fs::remove_all(fs::path(dist_) / "img");
    options_.size = sizeof options_;
    options_.program_folder = dist_.c_str();
    options_.working_folder = dist_.c_str();
    options_.language = "en";
  }
  void TearDown() override {
    if (reader_ != 0) cardlink_close(reader_);
  }

  void Open() { ASSERT_EQ(cardlink_open(&options_, &reader_, nullptr), CARDLINK_OK) << Error(0); }

  std::string Error(cardlink_reader reader) {
    char text[2048];
    return cardlink_last_error(reader, text, sizeof text, nullptr) == CARDLINK_E_INTERNAL
               ? std::string("?")
               : std::string(text);
  }

  testsupport::ScratchDir scratch_;
  std::string dist_;
  cardlink_options options_{};
  cardlink_reader reader_ = 0;
};

TEST_F(CapiTest, ReadsTheDefaultCardAsTheToolsDocument) {
  Open();
  std::vector<char> buffer(1 << 20);
  size_t needed = 0;
  cardlink_reason reason = CARDLINK_REASON_UNKNOWN;
  ASSERT_EQ(cardlink_read(reader_, 0, buffer.data(), buffer.size(), &needed, &reason), CARDLINK_OK);
  EXPECT_EQ(needed, std::strlen(buffer.data()) + 1);
  EXPECT_EQ(reason, CARDLINK_REASON_OK);
  const json document = json::parse(buffer.data());
  // The keys of `cardlink read --json` for one read.
  for (const char* key : {"initialized", "port", "simulated", "result", "outcome", "fields",
                          "headFile", "cardType", "card", "reason", "lastError", "events",
                          "messages", "info", "interrupted", "warnings", "attempts"}) {
    EXPECT_TRUE(document.contains(key)) << key;
  }
  EXPECT_EQ(document["outcome"], "card");
  EXPECT_EQ(document["reason"], cardlink_reason_code(reason));
  EXPECT_EQ(document["fields"][4], "110105199003071239");
  EXPECT_EQ(document["simulated"], true);
  EXPECT_FALSE(document.contains("photo"));
  EXPECT_EQ(Error(reader_), "");

  // With the photo as PNG in base64.
  ASSERT_EQ(cardlink_read(reader_, CARDLINK_READ_PHOTO_PNG, buffer.data(), buffer.size(), &needed,
                          &reason),
            CARDLINK_OK);
  const json withPhoto = json::parse(buffer.data());
  ASSERT_TRUE(withPhoto["photo"].is_object());
  EXPECT_EQ(withPhoto["photo"]["png"].get<std::string>().rfind("iVBORw0KGgo", 0), 0u);
}

TEST_F(CapiTest, GivesThePhotoAsPathBitmapAndPng) {
  Open();
  size_t needed = 0;
  EXPECT_EQ(cardlink_photo(reader_, CARDLINK_PHOTO_BMP, nullptr, 0, &needed), CARDLINK_E_NO_PHOTO)
      << "before a read";
  EXPECT_EQ(cardlink_read(reader_, 0, nullptr, 0, &needed, nullptr), CARDLINK_E_BUFFER_TOO_SMALL);

  char path[1024];
  ASSERT_EQ(cardlink_photo(reader_, CARDLINK_PHOTO_BMP_PATH, path, sizeof path, &needed),
            CARDLINK_OK);
  EXPECT_EQ(fs::path(path), fs::path(dist_) / "img" / "P110105199003071239.bmp");
  EXPECT_EQ(needed, std::strlen(path) + 1);

  std::vector<unsigned char> bytes(1 << 20);
  ASSERT_EQ(cardlink_photo(reader_, CARDLINK_PHOTO_BMP, bytes.data(), bytes.size(), &needed),
            CARDLINK_OK);
  EXPECT_EQ(needed, fs::file_size(path));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "BM");
  ASSERT_EQ(cardlink_photo(reader_, CARDLINK_PHOTO_PNG, bytes.data(), bytes.size(), &needed),
            CARDLINK_OK);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  EXPECT_LT(needed, bytes.size());
}

// Each misuse: its code, the handle's last error in the run's language, nothing written where
// nothing may be.
TEST_F(CapiTest, MisuseIsAnsweredByCodesNotCrashes) {
  Open();
  const cardlink_reader open = reader_;
  char small[8];
  std::memset(small, 'x', sizeof small);
  size_t needed = 0;

  // The buffer too small: nothing written, the size said, the document kept.
  EXPECT_EQ(cardlink_read(open, 0, small, sizeof small, &needed, nullptr),
            CARDLINK_E_BUFFER_TOO_SMALL);
  EXPECT_GT(needed, sizeof small);
  EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, 'x'));
  EXPECT_EQ(Error(open), "the buffer holds 8 bytes, the answer needs " + std::to_string(needed));
  std::vector<char> whole(needed);
  EXPECT_EQ(cardlink_document(open, whole.data(), whole.size(), nullptr), CARDLINK_OK);
  EXPECT_EQ(json::parse(whole.data())["outcome"], "card");

  struct Case {
    const char* what;
    cardlink_status (*call)(cardlink_reader reader, char* small);
    cardlink_status expected;
    const char* error;  // the last error of the open handle afterwards; null: not asked
  };
  const Case cases[] = {
      {"a null buffer with a size",
       [](cardlink_reader r, char*) { return cardlink_read(r, 0, nullptr, 64, nullptr, nullptr); },
       CARDLINK_E_NULL_ARGUMENT, "the argument buffer is a null pointer"},
      {"a null buffer for the document",
       [](cardlink_reader r, char*) { return cardlink_document(r, nullptr, 64, nullptr); },
       CARDLINK_E_NULL_ARGUMENT, "the argument buffer is a null pointer"},
      {"a photo form that is none",
       [](cardlink_reader r, char* s) {
         return cardlink_photo(r, static_cast<cardlink_photo_form>(7), s, 8, nullptr);
       },
       CARDLINK_E_OPTIONS, "no photo form 7 (0 the bitmap's path, 1 the bitmap, 2 PNG)"},
      {"a photo into a small buffer",
       [](cardlink_reader r, char* s) {
         return cardlink_photo(r, CARDLINK_PHOTO_BMP, s, 8, nullptr);
       },
       CARDLINK_E_BUFFER_TOO_SMALL, nullptr},
      {"handle 0", [](cardlink_reader, char* s) { return cardlink_document(0, s, 8, nullptr); },
       CARDLINK_E_HANDLE, nullptr},
      {"a handle never given",
       [](cardlink_reader r, char* s) {
         return cardlink_read(r + 1000, 0, s, 8, nullptr, nullptr);
       },
       CARDLINK_E_HANDLE, nullptr},
      {"a second reader while one is open",
       [](cardlink_reader, char*) {
         cardlink_reader second = 99;
         cardlink_status status = cardlink_open(nullptr, &second, nullptr);
         return second == 0 ? status : CARDLINK_E_INTERNAL;
       },
       CARDLINK_E_BUSY, nullptr},
      {"open without a place for the handle",
       [](cardlink_reader, char*) { return cardlink_open(nullptr, nullptr, nullptr); },
       CARDLINK_E_NULL_ARGUMENT, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(c.call(open, small), c.expected);
    EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, 'x'));
    if (c.error != nullptr) {
      EXPECT_EQ(Error(open), c.error);
    }
  }
  // Why the last open gave no handle: handle 0's error.
  EXPECT_EQ(Error(0), "the argument reader is a null pointer");

  // The handle closed, then closed again; every call on it is refused and says so.
  EXPECT_EQ(cardlink_close(open), CARDLINK_OK);
  reader_ = 0;
  EXPECT_EQ(cardlink_close(open), CARDLINK_E_HANDLE);
  EXPECT_EQ(cardlink_read(open, 0, small, sizeof small, &needed, nullptr), CARDLINK_E_HANDLE);
  EXPECT_EQ(cardlink_photo(open, CARDLINK_PHOTO_PNG, small, sizeof small, &needed),
            CARDLINK_E_HANDLE);
  char text[256];
  EXPECT_EQ(cardlink_last_error(open, text, sizeof text, nullptr), CARDLINK_E_HANDLE);
  EXPECT_EQ(std::string(text), "reader handle " + std::to_string(open) + " is not open");

  // A new handle has a new number.
  Open();
  EXPECT_NE(reader_, open);
}

TEST_F(CapiTest, OptionsAreCheckedBeforeAnythingOpens) {
  // The run's language is the last open's (English here), for the refusals that follow.
  Open();
  ASSERT_EQ(cardlink_close(reader_), CARDLINK_OK);
  reader_ = 0;
  struct Case {
    const char* what;
    void (*change)(cardlink_options* options);
    const char* error;  // the beginning of handle 0's error
  };
  const Case cases[] = {
      {"a size of no options", [](cardlink_options* o) { o->size = 3; },
       "the options' size 3 is not that of a cardlink_options this library knows"},
      {"a size beyond the library's", [](cardlink_options* o) { o->size = sizeof *o + 8; },
       "the options' size"},
      {"a program folder without the module",
       [](cardlink_options* o) { o->program_folder = "/nonexistent"; },
       "the program folder /nonexistent holds no module"},
      {"a device directory that is a path", [](cardlink_options* o) { o->device_dir = "../sdt"; },
       "the device directory ../sdt is no plain name"},
      // Refused in the language of the locale, since the one asked for cannot be had.
      {"a language without a catalogue", [](cardlink_options* o) { o->language = "xx"; },
       "没有名为“xx”的翻译文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cardlink_options options = options_;
    c.change(&options);
    cardlink_reader reader = 5;
    EXPECT_EQ(cardlink_open(&options, &reader, nullptr), CARDLINK_E_OPTIONS);
    EXPECT_EQ(reader, 0u);
    EXPECT_EQ(Error(0).rfind(c.error, 0), 0u) << Error(0);
  }
  // The options of an older header, which end before the language, still open.
  cardlink_options older = options_;
  older.size = offsetof(cardlink_options, language);
  ASSERT_EQ(cardlink_open(&older, &reader_, nullptr), CARDLINK_OK) << Error(0);
}

// Without the stand-ins the reader does not initialise: the handle stays open with the
// reason, and a read's document says why, as `cardlink read --json` does.
TEST_F(CapiTest, AReaderThatIsNotReadyKeepsItsHandle) {
  fs::remove(fs::path(dist_) / "hardware/sdt" / "sdtapi.dll");
  cardlink_reason reason = CARDLINK_REASON_OK;
  options_.language = nullptr;  // Chinese, the default
  ASSERT_EQ(cardlink_open(&options_, &reader_, &reason), CARDLINK_E_READER);
  ASSERT_NE(reader_, 0u);
  EXPECT_EQ(reason, CARDLINK_REASON_LIBRARY_NOT_LOADED);
  EXPECT_EQ(Error(reader_), "加载标准身份证阅读器模块失败！");
  std::vector<char> buffer(1 << 16);
  ASSERT_EQ(cardlink_read(reader_, 0, buffer.data(), buffer.size(), nullptr, &reason), CARDLINK_OK);
  EXPECT_EQ(reason, CARDLINK_REASON_LIBRARY_NOT_LOADED);
  const json document = json::parse(buffer.data());
  EXPECT_EQ(document["reason"], "library-not-loaded");
  EXPECT_EQ(document["initialized"], false);
}

// What a watch callback saw: the events in order, each with its placement and document.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;  // "card 1 110105199003071239", "removed 2", ...
  std::thread::id thread;
  int inCallbackStop = -1;  // what cardlink_watch_stop answered from a callback
  int inCallbackClose = -1;
  cardlink_reader reader = 0;
};

void CARDLINK_CALL OnWatch(void* user, const cardlink_watch_event* event) {
  Seen* seen = static_cast<Seen*>(user);
  std::string line;
  switch (event->kind) {
    case CARDLINK_WATCH_CARD:
      line = "card " + std::to_string(event->placement) + " " +
             json::parse(event->document)["fields"][4].get<std::string>();
      break;
    case CARDLINK_WATCH_REMOVED:
      line = "removed " + std::to_string(event->placement);
      break;
    case CARDLINK_WATCH_REFUSED:
      line = "refused " + std::to_string(event->placement);
      break;
    case CARDLINK_WATCH_READER_LOST:
      line = std::string("lost ") + cardlink_reason_code(event->reason);
      break;
    case CARDLINK_WATCH_READER_BACK:
      line = "back";
      break;
  }
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->thread = std::this_thread::get_id();
  if (seen->inCallbackStop == -1) {
    seen->inCallbackStop = cardlink_watch_stop(seen->reader);
    seen->inCallbackClose = cardlink_close(seen->reader);
  }
  seen->events.push_back(line);
  seen->changed.notify_all();
}

// The simulated reader's `cardlink sim` in the copy of the program folder.
void Sim(const std::string& dist, const std::string& action) {
  ASSERT_EQ(std::system(("cd '" + dist + "' && ./cardlink sim " + action + " >/dev/null").c_str()),
            0)
      << action;
}

// Waits until `count` events were seen.
bool WaitFor(Seen* seen, size_t count) {
  std::unique_lock<std::mutex> lock(seen->mutex);
  return seen->changed.wait_for(lock, std::chrono::seconds(20),
                                [&] { return seen->events.size() >= count; });
}

// The card watch through the callback: a swap is a new card with the next placement, a removal
// ends it, a reader that goes and comes back is told once each; on the watch thread, never the
// caller's; stopping returns once no callback runs.
TEST_F(CapiTest, TheWatchCallsBackSwapsRemovalsAndTheReader) {
  Open();
  Seen seen;
  seen.reader = reader_;
  ASSERT_EQ(cardlink_watch_start(reader_, 50, 0, OnWatch, &seen), CARDLINK_OK);
  EXPECT_EQ(cardlink_watch_start(reader_, 50, 0, OnWatch, &seen), CARDLINK_E_BUSY);
  ASSERT_TRUE(WaitFor(&seen, 1));
  Sim(dist_, "card long-term");
  ASSERT_TRUE(WaitFor(&seen, 2));
  Sim(dist_, "card none");
  ASSERT_TRUE(WaitFor(&seen, 3));
  Sim(dist_, "card default");
  ASSERT_TRUE(WaitFor(&seen, 4));
  Sim(dist_, "port none");
  ASSERT_TRUE(WaitFor(&seen, 5));
  Sim(dist_, "port 1001");
  ASSERT_TRUE(WaitFor(&seen, 7));
  // A read from the caller's thread goes between the watch's polls.
  std::vector<char> buffer(1 << 20);
  EXPECT_EQ(cardlink_read(reader_, 0, buffer.data(), buffer.size(), nullptr, nullptr), CARDLINK_OK);
  EXPECT_EQ(cardlink_watch_stop(reader_), CARDLINK_OK);
  std::lock_guard<std::mutex> lock(seen.mutex);
  const size_t told = seen.events.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(seen.events.size(), told) << "a callback after the stop returned";
  ASSERT_GE(told, 7u);
  const std::vector<std::string> expected = {
      "card 1 110105199003071239", "card 2 110102195209180310", "removed 2",
      "card 3 110105199003071239", "lost reader-not-found",     "back",
      "card 4 110105199003071239"};
  EXPECT_EQ(std::vector<std::string>(seen.events.begin(), seen.events.begin() + 7), expected);
  EXPECT_NE(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(seen.inCallbackStop, CARDLINK_E_IN_CALLBACK);
  EXPECT_EQ(seen.inCallbackClose, CARDLINK_E_IN_CALLBACK);
  EXPECT_EQ(cardlink_watch_stop(reader_), CARDLINK_OK) << "a second stop";
}

TEST(CapiNames, ReasonCodesAndVersion) {
  EXPECT_STREQ(cardlink_reason_code(CARDLINK_REASON_NO_CARD), "no-card");
  EXPECT_STREQ(cardlink_reason_code(CARDLINK_REASON_USAGE_ERROR), "usage-error");
  EXPECT_STREQ(cardlink_reason_code(CARDLINK_REASON_UNKNOWN), "");
  EXPECT_EQ(std::string(cardlink_version()).rfind(std::to_string(CARDLINK_VERSION_MAJOR) + ".", 0),
            0u);
}

}  // namespace
