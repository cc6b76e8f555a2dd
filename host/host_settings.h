// Settings of our host and the seams through which the cardlink tool and the tests watch and
// script the host services. None of this is used by the plug-in module.
#ifndef CARDLINK_HOST_HOST_SETTINGS_H_
#define CARDLINK_HOST_HOST_SETTINGS_H_

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/host_api.h"

// One call of AllMessageBox.
struct MessageBoxCall {
  enum Form { kNotice = 0, kFailure = 1, kQuestion = 3 };
  Form form;
  std::string text;  // as the module passed it (GBK)
  unsigned buttons;
  unsigned flags;
};

// One committed record of the host log.
struct LogRecord {
  int category;
  int level;
  std::string sourceKey;
  int line;
  std::string text;
};

namespace HostSettings {

// The program folder: where getDevConfigFile looks for hardware/<dir>/device.ini. By default
// the folder of the process's executable.
HOST_API void SetProgramFolder(const std::string& folder);
HOST_API std::string ProgramFolder();

// The executable path that GetModuleFileNameA(nullptr) gives the module and the host (empty:
// the process's own). A host that is a library inside another program names a file of its
// program folder, so that the module, which looks for the vendor libraries beside the
// executable, finds them there (platform/executable.h). POSIX only, where the host library
// answers that call; false on Windows.
HOST_API bool SetExecutablePath(const std::string& path);

// The device configuration file of device directory `dir` (empty: back to the default).
HOST_API void SetDevConfigFile(const std::string& dir, const std::string& path);

// Message boxes. The handler answers every AllMessageBox call; without one, the host prints
// the text converted to UTF-8 on stderr and answers questions with the default answer
// (6 yes or 7 no; 7 by default).
using MessageBoxHandler = std::function<int(const MessageBoxCall&)>;
HOST_API void SetMessageBoxHandler(MessageBoxHandler handler);
HOST_API void SetDefaultAnswer(int answer);

// Diagnostic trace. The sink receives every DebugTrace line; without one, lines go to the file
// set with SetTraceFile ("-" for stderr), or nowhere.
using TraceSink = std::function<void(int level, const std::string& line)>;
HOST_API void SetTraceSink(TraceSink sink);
HOST_API void SetTraceFile(const std::string& path);

// Host log. The sink receives every committed record; without one, records are appended to
// the file set with SetLogFile, or dropped.
using LogSink = std::function<void(const LogRecord&)>;
HOST_API void SetLogSink(LogSink sink);
HOST_API void SetLogFile(const std::string& path);

// Translation catalogue: an INI file whose sections are source keys (".\cardlink_SDT", without
// regard to case), whose keys are message numbers in decimal and whose values are the texts
// in UTF-8 (translateCode returns them in GBK, converting the one it gives). A longer text
// continues on indented lines, joined with a line break. It is loaded when set; a file that
// cannot be read or holds a faulty line, a key that is no number or a text that is not UTF-8
// is refused (false) and the default texts are used. An empty path turns it off (true). The
// observer sees every translateCode call (key, number, default text).
HOST_API bool SetTranslationCatalogue(const std::string& path);
// One section of a catalogue: its texts by number, in UTF-8 as the file holds them.
using CatalogueSection = std::map<int, std::string>;
// The section `key` of the catalogue set (the same file, not read again); null when none is
// set or it lacks the section.
HOST_API std::shared_ptr<const CatalogueSection> CatalogueTexts(const std::string& key);
// The section `key` of the catalogue in `path`, read without setting it; null when the file is
// refused as SetTranslationCatalogue refuses it, or lacks the section.
HOST_API std::shared_ptr<const CatalogueSection> ReadCatalogueTexts(const std::string& path,
                                                                    const std::string& key);
using TranslateObserver =
    std::function<void(const std::string& key, int number, const std::string& text)>;
HOST_API void SetTranslateObserver(TranslateObserver observer);

// Serial devices: points a port number at a device path (empty: back to the default).
HOST_API void SetSerialDevice(int port, const std::string& path);

// Text conversion: with false, the host converts as on a system that lacks the GBK code page
// (no converter into GBK at all), so that the parse of a card's messages fails.
HOST_API void SetGbkConversionAvailable(bool available);

// Puts every setting and seam back to its default (the executable path too), g_systemLanguageCode
// and g_enableTranslate included. Event listeners, devices and port claims are not settings and
// stay.
HOST_API void ResetAll();

}  // namespace HostSettings

// Text conversions for showing GBK texts on a UTF-8 terminal or in JSON (iconv).
HOST_API std::string GbkToUtf8(const std::string& gbk);
HOST_API std::string Utf8ToGbk(const std::string& utf8);

// HostSettings::SetSerialDevice under a C name (a null or empty path: back to the default), for
// a library that looks it up in the process rather than linking the host library: the
// simulated reader's sdtapi.dll points the port of its virtual serial reader at its
// pseudo-terminal so, in whatever host defines the name.
extern "C" HOST_API void cardhost_SetSerialDevice(int port, const char* path);

#endif  // CARDLINK_HOST_HOST_SETTINGS_H_
