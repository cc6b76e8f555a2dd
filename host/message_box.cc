// Message boxes: answered by the handler that the tool or a test sets, else printed on stderr.
#include <cstdio>
#include <mutex>
#include <string>

#include "host/host_internal.h"
#include "host/host_settings.h"
#include "host/utility.h"

namespace {

constexpr int kIdOk = 1;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;
constexpr unsigned kYesNoButtons = 4;

struct MessageBoxState {
  std::mutex mutex;
  HostSettings::MessageBoxHandler handler;
  int defaultAnswer = kIdNo;
};

MessageBoxState& State() {
  // Never deleted, so message boxes raised during static destruction still find a live mutex and
  // handler.
  static MessageBoxState* state = new MessageBoxState();
  return *state;
}

// Copies the settings under the lock, then answers from the copies. The handler thus runs unlocked
// and may itself call AllMessageBox or change the settings without deadlocking.
int Show(MessageBoxCall::Form form, const std::string& text, unsigned buttons, unsigned flags) {
  MessageBoxState& state = State();
  HostSettings::MessageBoxHandler handler;
  int defaultAnswer;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    handler = state.handler;
    defaultAnswer = state.defaultAnswer;
  }
  if (handler) return handler(MessageBoxCall{form, text, buttons, flags});
  // The button set is in the low four bits, the rest is ignored: 0x24 & 0xF is 4, so even a notice
  // with those buttons counts as a question and gets the default answer instead of kIdOk.
  bool question = form == MessageBoxCall::kQuestion || (buttons & 0xF) == kYesNoButtons;
  std::fprintf(stderr, "%s%s\n", question ? "[question] " : "", GbkToUtf8(text).c_str());
  if (question) {
    std::fprintf(stderr, "[answer] %s\n", defaultAnswer == kIdYes ? "yes" : "no");
    return defaultAnswer;
  }
  return kIdOk;
}

}  // namespace

namespace host_internal {
void ResetMessageBoxState() {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.handler = nullptr;
  state.defaultAnswer = kIdNo;
}
}  // namespace host_internal

void HostSettings::SetMessageBoxHandler(MessageBoxHandler handler) {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.handler = std::move(handler);
}

void HostSettings::SetDefaultAnswer(int answer) {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Every value but 6 is stored as 7, so 1 also means no. This keeps the printed "yes" or "no" in
  // step with the number Show returns.
  state.defaultAnswer = answer == kIdYes ? kIdYes : kIdNo;
}

int AllMessageBox(const std::string& text, unsigned buttons, unsigned flags) {
  return Show(MessageBoxCall::kNotice, text, buttons, flags);
}

int AllMessageBox(int kind, const std::string& text, unsigned buttons, unsigned flags) {
  // Kinds other than 3 and 1 become notices, for example 2. The buttons are passed on unchanged,
  // so Show may still treat such a call as a question.
  MessageBoxCall::Form form = kind == MessageBoxCall::kQuestion  ? MessageBoxCall::kQuestion
                              : kind == MessageBoxCall::kFailure ? MessageBoxCall::kFailure
                                                                 : MessageBoxCall::kNotice;
  return Show(form, text, buttons, flags);
}
