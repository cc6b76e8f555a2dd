// The host utility services that a device plug-in calls: profile readers, translation, the
// diagnostic trace, message boxes, the host log, events, file moves and string helpers.
// The serial port is in sync_com.h; test and tool seams are in host_settings.h.
#ifndef CARDLINK_HOST_UTILITY_H_
#define CARDLINK_HOST_UTILITY_H_

#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "host/host_api.h"

// ---- Profile readers (Windows private-profile semantics) ----
// The file is read anew on every call; section and key names are case-insensitive; a missing
// file, section or key gives the default. Integers are read like atoi (sign allowed, stops at
// the first non-digit, text that is no number gives 0) and returned as unsigned, so a stored
// "-1" reads back as the unsigned value of -1; an empty value gives the default. A path may use
// backslashes. Syntax (the inih library's): "[section]", "key = value" (or "key: value"),
// comment lines starting with ';' or '#', and ';' after a blank inside a value starting a
// comment. Surrounding blanks of a value are trimmed and a value quoted as a whole loses its
// quotes. The first of repeated keys wins, so indented continuation lines change nothing. A
// line holds at most 199 bytes; the rest of a longer line is ignored. Only a regular file of at
// most 1 MiB is read: a FIFO, a device, a directory or a larger file counts as missing, and a
// trace line (level 2, "host: <file> is not read: <reason>") says why.
HOST_API unsigned int pnxGetPrivateProfileInt(const char* section, const char* key,
                                              int defaultValue, const char* file);
// Copies the value (or the default) into `buffer`, cut to size - 1 bytes and always
// NUL-terminated; returns the number of characters copied, without the NUL.
HOST_API unsigned long pnxGetPrivateProfileString(const char* section, const char* key,
                                                  const char* defaultValue, char* buffer,
                                                  unsigned long size, const char* file);

// ---- Translation ----
// 936 (simplified Chinese) by default.
extern HOST_API int g_systemLanguageCode;
// 0 by default; nonzero asks modules to translate their operator texts.
extern HOST_API int g_enableTranslate;
// The catalogue text of message `number` of source `key`, else `text` unchanged. The catalogue
// is the file set with HostSettings::SetTranslationCatalogue (see host_settings.h).
HOST_API std::string translateCode(const std::string& key, int number, const std::string& text);

// ---- Diagnostic trace ----
// Formats one line printf-style and writes it to the trace sink.
HOST_API int DebugTrace(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// The business identifier of the calling thread (0 until set with setThreadBizId).
HOST_API unsigned getThreadBizId();
HOST_API void setThreadBizId(unsigned id);

// ---- Message boxes ----
// A notice; returns once the operator closed it.
HOST_API int AllMessageBox(const std::string& text, unsigned buttons, unsigned flags);
// kind 1: a failure notice; kind 3 with buttons 4: a yes/no question, 6 when answered yes.
HOST_API int AllMessageBox(int kind, const std::string& text, unsigned buttons, unsigned flags);

// ---- File move ----
// Moves `from` to `to`, replacing `to` when `replace`; creates missing directories of `to`;
// works across file systems. Returns 1 on success, 0 on failure.
HOST_API int pnxMoveFile(const std::string& from, const std::string& to, bool replace);

// ---- Strings ----
class HOST_API RQString {
 public:
  // printf-style formatting of any length.
  static std::string Format(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 1, 2)))
#endif
      ;
  // The current time formatted with strftime; local time when `local`, else UTC.
  static std::string GetTimeString(const char* format, bool local);
  // The folder of a path, without trailing separator ('/' or '\\').
  static std::string GetDirectory(const std::string& path);
};

// ---- Host log ----
// One record: opened with two host values, a source key and a line number, filled with text
// and values through the returned stream, then committed to the host's log.
class HOST_API RQLoggerBase {
 public:
  virtual ~RQLoggerBase();
  virtual void open(int category, int level, const char* sourceKey, int line);
  virtual std::ostream& write(const char* text);
  virtual void commit();

 private:
  int category_ = 0;
  int level_ = 0;
  std::string sourceKey_;
  int line_ = 0;
  std::ostringstream text_;
};

class HOST_API RQLogPool {
 public:
  static RQLogPool* Instance();
  RQLoggerBase& AllocLogger();
  void FreeLogger(RQLoggerBase* logger);
};

// ---- Events ----
// Listeners by event number. notify runs every listener of the event synchronously, in the
// order they were added, and returns after the last one with the number of listeners run.
// `param` carries a pointer-sized value (the address of a record, for example).
class HOST_API CEventManager {
 public:
  using Listener = std::function<void(int event, std::intptr_t param, void* data)>;
  static CEventManager* Instance();
  // Returns an id for removeListener.
  int addListener(int event, Listener listener);
  void removeListener(int id);
  int notify(int event, std::intptr_t param, void* data);
};

#endif  // CARDLINK_HOST_UTILITY_H_
