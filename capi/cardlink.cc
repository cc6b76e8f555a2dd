// The C interface (capi/cardlink.h): each function checks its arguments and its handle, calls
// the handle's EmbeddedReader and turns every C++ failure into a status; nothing thrown leaves.
#include "capi/cardlink.h"

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "capi/copy_out.h"
#include "capi/embedded_reader.h"
#include "capi/reasons.h"
#include "session/texts.h"

namespace cardlink {
namespace {

// The open handles: one reader at a time, numbers never given twice. A call holds its reader
// by a shared pointer, so that a close that comes meanwhile frees it only after the call.
struct Handles {
  std::mutex mutex;
  unsigned long next = 1;
  std::shared_ptr<EmbeddedReader> open;
  std::string openError;  // why the last cardlink_open gave no handle
  std::mutex opening;     // one cardlink_open or cardlink_close at a time
};

Handles& Table() {
  static Handles* handles = new Handles();
  return *handles;
}

std::shared_ptr<EmbeddedReader> Find(cardlink_reader reader) {
  Handles& table = Table();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (reader == 0 || table.open == nullptr || table.open->handle() != reader) return nullptr;
  return table.open;
}

// A C caller may pass any int for an enum: its value is taken as bytes, since a C++ load of a
// value beyond the enum's range is undefined.
template <typename Enum>
int EnumValue(const Enum& value) {
  static_assert(sizeof(Enum) == sizeof(int), "the C enums are ints");
  int number = 0;
  std::memcpy(&number, &value, sizeof number);
  return number;
}

// Whether a reader is open, which refuses another: then the refusal is the last open's error.
bool RefusedAsBusy(Handles* table) {
  std::lock_guard<std::mutex> lock(table->mutex);
  if (table->open == nullptr) return false;
  EnsureTexts();
  table->openError = Say(Text::kCapiAnotherReaderOpen, {std::to_string(table->open->handle())});
  return true;
}

std::string NotOpen(cardlink_reader reader) {
  EnsureTexts();
  return Say(Text::kCapiHandleNotOpen, {std::to_string(reader)});
}

std::string NullArgument(const char* name) {
  EnsureTexts();
  return Say(Text::kCapiNullArgument, {name});
}

// Runs `call` on the reader of `handle`, or says why it cannot; a failure that escapes is
// CARDLINK_E_INTERNAL with its text as the handle's last error.
template <typename Call>
cardlink_status OnReader(cardlink_reader handle, Call call) {
  std::shared_ptr<EmbeddedReader> reader;
  try {
    reader = Find(handle);
    if (reader == nullptr) return CARDLINK_E_HANDLE;
    return call(*reader);
  } catch (const std::exception& failure) {
    if (reader != nullptr) reader->SetLastError(Say(Text::kCapiInternal, {failure.what()}));
  } catch (...) {
    if (reader != nullptr) reader->SetLastError(Say(Text::kCapiInternal, {"?"}));
  }
  return CARDLINK_E_INTERNAL;
}

// Hands `bytes` out by CopyOut, and says a refusal as the handle's last error.
cardlink_status HandOut(EmbeddedReader& reader, const std::string& bytes, Payload payload,
                        void* buffer, size_t size, size_t* needed) {
  const cardlink_status status = CopyOut(bytes, payload, buffer, size, needed);
  if (status == CARDLINK_E_BUFFER_TOO_SMALL) {
    const size_t whole = bytes.size() + (payload == Payload::kText ? 1 : 0);
    reader.SetLastError(
        Say(Text::kCapiBufferTooSmall, {std::to_string(size), std::to_string(whole)}));
  } else if (status == CARDLINK_E_NULL_ARGUMENT) {
    reader.SetLastError(NullArgument("buffer"));
  }
  return status;
}

}  // namespace
}  // namespace cardlink

using cardlink::EmbeddedReader;
using cardlink::Payload;

extern "C" {

const char* CARDLINK_CALL cardlink_reason_code(cardlink_reason reason) {
  return cardlink::CReasonCode(cardlink::EnumValue(reason));
}

const char* CARDLINK_CALL cardlink_version(void) { return CARDLINK_LIBRARY_VERSION; }

cardlink_status CARDLINK_CALL cardlink_open(const cardlink_options* options,
                                            cardlink_reader* reader, cardlink_reason* reason) {
  cardlink::Handles& table = cardlink::Table();
  try {
    if (reader == nullptr) {
      std::lock_guard<std::mutex> lock(table.mutex);
      table.openError = cardlink::NullArgument("reader");
      return CARDLINK_E_NULL_ARGUMENT;
    }
    *reader = 0;
    // A reader open is refused before waiting for a close under way (from a watch callback, a
    // wait for the close would never end).
    if (cardlink::RefusedAsBusy(&table)) return CARDLINK_E_BUSY;
    std::lock_guard<std::mutex> opening(table.opening);
    std::shared_ptr<EmbeddedReader> opened;
    {
      if (cardlink::RefusedAsBusy(&table)) return CARDLINK_E_BUSY;
      std::lock_guard<std::mutex> lock(table.mutex);
      opened = std::make_shared<EmbeddedReader>(table.next++);
    }
    cardlink::EmbeddedOptions taken;
    std::string error;
    cardlink::EnsureTexts();
    cardlink_status status = cardlink::TakeOptions(options, &taken, &error);
    cardlink_reason state = CARDLINK_REASON_UNKNOWN;
    if (status == CARDLINK_OK) {
      status = opened->Open(taken, &state);
      error = opened->lastError();
    }
    if (reason != nullptr) *reason = state;
    std::lock_guard<std::mutex> lock(table.mutex);
    if (status != CARDLINK_OK && status != CARDLINK_E_READER) {
      table.openError = error;
      opened.reset();
      return status;
    }
    table.open = opened;
    table.openError.clear();
    *reader = opened->handle();
    return status;
  } catch (const std::exception& failure) {
    std::lock_guard<std::mutex> lock(table.mutex);
    table.openError = cardlink::Say(cardlink::Text::kCapiInternal, {failure.what()});
  } catch (...) {
  }
  return CARDLINK_E_INTERNAL;
}

cardlink_status CARDLINK_CALL cardlink_close(cardlink_reader reader) {
  cardlink::Handles& table = cardlink::Table();
  try {
    std::lock_guard<std::mutex> opening(table.opening);
    std::shared_ptr<EmbeddedReader> closing = cardlink::Find(reader);
    if (closing == nullptr) return CARDLINK_E_HANDLE;
    // The reader is closed before the handle is given up, so that the next open finds the
    // module unloaded and the host's seams free.
    const cardlink_status closed = closing->Close();
    if (closed != CARDLINK_OK) {
      closing->SetLastError(cardlink::Say(cardlink::Text::kCapiInCallback, {"cardlink_close"}));
      return closed;
    }
    std::lock_guard<std::mutex> lock(table.mutex);
    table.open.reset();
    return CARDLINK_OK;
  } catch (...) {
    return CARDLINK_E_INTERNAL;
  }
}

cardlink_status CARDLINK_CALL cardlink_read(cardlink_reader handle, int flags, char* buffer,
                                            size_t size, size_t* needed, cardlink_reason* reason) {
  return cardlink::OnReader(handle, [&](EmbeddedReader& reader) {
    if (buffer == nullptr && size > 0) {
      reader.SetLastError(cardlink::NullArgument("buffer"));
      return CARDLINK_E_NULL_ARGUMENT;
    }
    std::string document;
    cardlink_reason read = CARDLINK_REASON_UNKNOWN;
    cardlink_status status = reader.Read(flags, &document, &read);
    if (reason != nullptr) *reason = read;
    if (status != CARDLINK_OK) return status;
    // The read's own error stays the handle's unless the document does not fit.
    const std::string error = reader.lastError();
    status = cardlink::HandOut(reader, document, Payload::kText, buffer, size, needed);
    if (status == CARDLINK_OK) reader.SetLastError(error);
    return status;
  });
}

cardlink_status CARDLINK_CALL cardlink_document(cardlink_reader handle, char* buffer, size_t size,
                                                size_t* needed) {
  return cardlink::OnReader(handle, [&](EmbeddedReader& reader) {
    std::string document;
    const cardlink_status status = reader.Document(&document);
    if (status != CARDLINK_OK) return status;
    return cardlink::HandOut(reader, document, Payload::kText, buffer, size, needed);
  });
}

cardlink_status CARDLINK_CALL cardlink_photo(cardlink_reader handle, cardlink_photo_form form,
                                             void* buffer, size_t size, size_t* needed) {
  return cardlink::OnReader(handle, [&](EmbeddedReader& reader) {
    std::string bytes;
    const int shape = cardlink::EnumValue(form);
    const cardlink_status status = reader.Photo(shape, &bytes);
    if (status != CARDLINK_OK) return status;
    return cardlink::HandOut(reader, bytes,
                             shape == CARDLINK_PHOTO_BMP_PATH ? Payload::kText : Payload::kBytes,
                             buffer, size, needed);
  });
}

cardlink_status CARDLINK_CALL cardlink_watch_start(cardlink_reader handle, unsigned interval_ms,
                                                   int flags, cardlink_watch_callback callback,
                                                   void* user) {
  return cardlink::OnReader(handle, [&](EmbeddedReader& reader) {
    if (callback == nullptr) {
      reader.SetLastError(cardlink::NullArgument("callback"));
      return CARDLINK_E_NULL_ARGUMENT;
    }
    return reader.StartWatch(interval_ms, flags, callback, user);
  });
}

cardlink_status CARDLINK_CALL cardlink_watch_stop(cardlink_reader handle) {
  return cardlink::OnReader(handle, [&](EmbeddedReader& reader) {
    const cardlink_status status = reader.StopWatch();
    reader.SetLastError(status == CARDLINK_OK ? std::string()
                                              : cardlink::Say(cardlink::Text::kCapiInCallback,
                                                              {"cardlink_watch_stop"}));
    return status;
  });
}

cardlink_status CARDLINK_CALL cardlink_last_error(cardlink_reader handle, char* buffer, size_t size,
                                                  size_t* needed) {
  try {
    std::string text;
    cardlink_status status = CARDLINK_OK;
    std::shared_ptr<EmbeddedReader> reader = cardlink::Find(handle);
    if (reader != nullptr) {
      text = reader->lastError();
    } else if (handle == 0) {
      cardlink::Handles& table = cardlink::Table();
      std::lock_guard<std::mutex> lock(table.mutex);
      text = table.openError;
    } else {
      text = cardlink::NotOpen(handle);
      status = CARDLINK_E_HANDLE;
    }
    // The handle's error stays as it was: this call only reports it.
    const cardlink_status copied = cardlink::CopyOut(text, Payload::kText, buffer, size, needed);
    return copied != CARDLINK_OK ? copied : status;
  } catch (...) {
    return CARDLINK_E_INTERNAL;
  }
}

}  // extern "C"
