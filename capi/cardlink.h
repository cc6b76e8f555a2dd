/* cardlink.h: the C interface of the cardlink_SDT identity card reader plug-in.
 *
 * libcardlink (libcardlink.so.1, cardlink.dll) is a host of the plug-in module, as the
 * cardlink tool and the web service are: it loads cardlink_SDT from the program folder, drives
 * the reader through the host interfaces and hands out what it read as plain C values. It is
 * for hosts that cannot use the module's C++ interfaces: another compiler, C, or a language
 * with a foreign function interface (Python's ctypes, Node.js's koffi, C#'s P/Invoke).
 *
 * The header compiles as C89 and as C++; nothing of C++ crosses it, and no exception leaves
 * a function of it (an unexpected one is CARDLINK_E_INTERNAL).
 *
 * Calling convention: every function and the watch callback are cdecl (CARDLINK_CALL), on
 * 32-bit and on 64-bit Windows alike, and the platform's C convention elsewhere.
 *
 * Texts: every text in and out is UTF-8, ended by a NUL.
 *
 * Buffers and ownership: the library never keeps a pointer that the caller passes in beyond
 * the call (the options' texts are copied by cardlink_open), and never hands out memory for the
 * caller to free. A function that gives out a text or bytes writes them into the caller's
 * buffer: it sets *needed (when `needed` is not NULL) to the bytes the whole answer takes (a
 * text with its NUL) and, when `size` is smaller, writes nothing, not even a partial answer,
 * and returns CARDLINK_E_BUFFER_TOO_SMALL; `buffer` may then be NULL with size 0, to ask for
 * the size. What the last read gave stays with the handle until the next read, so asking
 * again with a larger buffer (cardlink_document, cardlink_photo) does not read the card again.
 * The event that a watch callback receives, and every pointer in it, is valid only during that
 * call.
 *
 * Handles: a reader handle is a number, never 0, never given out twice in a process; a call
 * with a handle that is not open (0, closed, or never opened) returns CARDLINK_E_HANDLE and
 * changes nothing, so closing a handle twice is harmless. One reader is open at a time in a
 * process (the module reads one card at a time per process, and the library holds the host's
 * process-wide seams): a second cardlink_open returns CARDLINK_E_BUSY until the first handle is
 * closed.
 *
 * Threads: every function may be called from any thread. Calls on one handle are serialised:
 * a read waits while another read or a poll of the watch runs. The watch calls its callback on
 * the watch thread, one the library starts for it (named "cardlink-watch" where the platform
 * names threads), one call at a time, never on the caller's thread. A callback may call
 * cardlink_read, cardlink_document, cardlink_photo and cardlink_last_error; cardlink_watch_stop
 * and cardlink_close called from a callback return CARDLINK_E_IN_CALLBACK, since they wait for
 * the callbacks to end. cardlink_watch_stop returns only once no callback runs any more and
 * none will; cardlink_close stops a running watch the same way first.
 *
 * The process: cardlink_open with a working folder changes the process's current folder to
 * it, since the module files its working files and photos (img/) in the current folder. The
 * language is the process's too. The vendor's libraries are found as the module finds them,
 * in hardware/<device directory>/ beside the executable: the library names a file of its
 * program folder to the module as the executable (on Windows by routing the module's import
 * of GetModuleFileNameA), so that they are found in the program folder whatever program
 * loads the library.
 */
#ifndef CARDLINK_CARDLINK_H_
#define CARDLINK_CARDLINK_H_

#include <stddef.h>

#if defined(_WIN32)
#define CARDLINK_CALL __cdecl
#if defined(CARDLINK_C_BUILDING)
#define CARDLINK_EXPORT __declspec(dllexport)
#else
#define CARDLINK_EXPORT __declspec(dllimport)
#endif
#else
#define CARDLINK_CALL
#if defined(CARDLINK_C_BUILDING)
#define CARDLINK_EXPORT __attribute__((visibility("default")))
#else
#define CARDLINK_EXPORT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The interface's version: the header's, to compare with cardlink_version()'s. A library
 * of the same major version takes every call of this header. */
#define CARDLINK_VERSION_MAJOR 1
#define CARDLINK_VERSION_MINOR 0

/* What a call did. */
typedef enum cardlink_status {
  CARDLINK_OK = 0,
  CARDLINK_E_NULL_ARGUMENT = 1,    /* a pointer the call needs is NULL */
  CARDLINK_E_HANDLE = 2,           /* the handle is not open: 0, closed or never opened */
  CARDLINK_E_BUFFER_TOO_SMALL = 3, /* nothing written: *needed says the size */
  CARDLINK_E_OPTIONS = 4,          /* the options are refused: the last error says why */
  CARDLINK_E_BUSY = 5,             /* another reader is open, or a watch already runs */
  CARDLINK_E_READER = 6,           /* the reader is not ready: the reason says why */
  CARDLINK_E_NO_PHOTO = 7,         /* the last read filed no photo */
  CARDLINK_E_IN_CALLBACK = 8,      /* not allowed from a watch callback */
  CARDLINK_E_INTERNAL = 9          /* an unexpected failure inside the library */
} cardlink_status;

/* The reason code of a read's outcome, as the JSON document's "reason" names it. */
typedef enum cardlink_reason {
  CARDLINK_REASON_OK = 0,                    /* "ok": a card was read and its photo filed */
  CARDLINK_REASON_PHOTO_NOT_FILED = 1,       /* "photo-not-filed" */
  CARDLINK_REASON_SERIAL_MISSING = 2,        /* "serial-missing" */
  CARDLINK_REASON_IC_CARD = 3,               /* "ic-card": an IC card's number instead */
  CARDLINK_REASON_NO_CARD = 4,               /* "no-card" */
  CARDLINK_REASON_CARD_TYPE_UNSUPPORTED = 5, /* "card-type-unsupported" */
  CARDLINK_REASON_READ_FAILED = 6,           /* "read-failed" */
  CARDLINK_REASON_PHOTO_DECODE_FAILED = 7,   /* "photo-decode-failed" */
  CARDLINK_REASON_WORKING_FOLDER = 8,        /* "working-folder" */
  CARDLINK_REASON_MODULE_NOT_LOADED = 9,     /* "module-not-loaded" */
  CARDLINK_REASON_LIBRARY_NOT_LOADED = 10,   /* "library-not-loaded" */
  CARDLINK_REASON_READER_NOT_FOUND = 11,     /* "reader-not-found" */
  CARDLINK_REASON_INTERRUPTED = 12,          /* "interrupted" */
  CARDLINK_REASON_USAGE_ERROR = 13,          /* "usage-error" */
  CARDLINK_REASON_UNKNOWN = 99               /* a code this header does not know */
} cardlink_reason;

/* The stable code of `reason` ("ok", "no-card", ...); "" for CARDLINK_REASON_UNKNOWN. */
CARDLINK_EXPORT const char* CARDLINK_CALL cardlink_reason_code(cardlink_reason reason);

/* The library's version, "1.0.0"; the major number is CARDLINK_VERSION_MAJOR's. */
CARDLINK_EXPORT const char* CARDLINK_CALL cardlink_version(void);

/* A reader handle; 0 is none. */
typedef unsigned long cardlink_reader;

/* How to open the reader. Set `size` to sizeof(cardlink_options); a NULL text takes its
 * default. Fields past `size` are taken as NULL, so a program built with an older header
 * keeps working. */
typedef struct cardlink_options {
  size_t size;
  /* The folder of the module cardlink_SDT, its lang/, config/ and hardware/. Default: the
   * library's own folder when the module is there, else the installed program folder. */
  const char* program_folder;
  /* The folder for the working files and photos (img/); the process's current folder
   * changes to it. Default: the current folder. */
  const char* working_folder;
  /* The reader's device directory under hardware/. Default: "sdt". */
  const char* device_dir;
  /* "zh_CN", "en", another catalogue of lang/ or a catalogue file's path. Default: the
   * locale's choice, as the cardlink tool makes it (Chinese unless it asks for English). */
  const char* language;
} cardlink_options;

/* Loads the module, finds its reader and initialises it. `options` may be NULL (every
 * default). On CARDLINK_OK and on CARDLINK_E_READER *reader is an open handle, to be closed:
 * with CARDLINK_E_READER the reader did not initialise (cardlink_last_error says why,
 * `reason` which reason code, when not NULL) and each read tries again. On the other codes
 * *reader is 0. */
CARDLINK_EXPORT cardlink_status CARDLINK_CALL cardlink_open(const cardlink_options* options,
                                                            cardlink_reader* reader,
                                                            cardlink_reason* reason);

/* Stops the watch, if one runs, terminates the reader and unloads the module. */
CARDLINK_EXPORT cardlink_status CARDLINK_CALL cardlink_close(cardlink_reader reader);

/* cardlink_read's flags. */
#define CARDLINK_READ_PHOTO_PNG 1 /* the document gains "photo": {"png", "width", "height"} */

/* Reads a card and writes the read's JSON document, the one `cardlink read --json` prints
 * for a single read, into `buffer`; `reason` (when not NULL) receives its reason code. The
 * read counts (CARDLINK_OK) whatever its outcome: "outcome" and "reason" say what it found.
 * With CARDLINK_E_BUFFER_TOO_SMALL the card was read and the document is kept: ask
 * cardlink_document for it. */
CARDLINK_EXPORT cardlink_status CARDLINK_CALL cardlink_read(cardlink_reader reader, int flags,
                                                            char* buffer, size_t size,
                                                            size_t* needed,
                                                            cardlink_reason* reason);

/* The document of the handle's last read again; CARDLINK_E_READER before the first. */
CARDLINK_EXPORT cardlink_status CARDLINK_CALL cardlink_document(cardlink_reader reader,
                                                                char* buffer, size_t size,
                                                                size_t* needed);

/* The photo of the last read: */
typedef enum cardlink_photo_form {
  CARDLINK_PHOTO_BMP_PATH = 0, /* the bitmap's absolute path, as a text */
  CARDLINK_PHOTO_BMP = 1,      /* the bitmap file's bytes */
  CARDLINK_PHOTO_PNG = 2       /* the photo as PNG bytes */
} cardlink_photo_form;

/* Writes the last read's photo in `form` into `buffer`; CARDLINK_E_NO_PHOTO when that read
 * filed none (or its file cannot be read or decoded any more). */
CARDLINK_EXPORT cardlink_status CARDLINK_CALL cardlink_photo(cardlink_reader reader,
                                                             cardlink_photo_form form, void* buffer,
                                                             size_t size, size_t* needed);

/* What the watch saw. */
typedef enum cardlink_watch_kind {
  CARDLINK_WATCH_CARD = 0,        /* a card newly placed, or another card swapped in */
  CARDLINK_WATCH_REMOVED = 1,     /* the card is gone from the reader */
  CARDLINK_WATCH_REFUSED = 2,     /* a card lies on the reader but cannot be read */
  CARDLINK_WATCH_READER_LOST = 3, /* the reader stopped answering */
  CARDLINK_WATCH_READER_BACK = 4  /* the reader answers again */
} cardlink_watch_kind;

typedef struct cardlink_watch_event {
  size_t size; /* sizeof(cardlink_watch_event) of the library; later fields may follow */
  cardlink_watch_kind kind;
  /* Which placement: each card placed (told as new or refused) has the next number, from 1;
   * a removal carries the number of the card that went, a lost reader that of the card that
   * went with it (0: none), a reader back 0. A swap is another number. */
  unsigned long placement;
  cardlink_reason reason; /* the read's reason code; the lost reader's failure's */
  /* CARDLINK_WATCH_CARD and _REFUSED: the read's JSON document (with the photo as PNG when
   * the watch was started with CARDLINK_READ_PHOTO_PNG); else NULL. */
  const char* document;
  /* Why the card was refused or the reader lost, in the run's language; else "". */
  const char* error;
} cardlink_watch_event;

typedef void(CARDLINK_CALL* cardlink_watch_callback)(void* user, const cardlink_watch_event* event);

/* Starts the watch thread: it reads the card every `interval_ms` (at least 50) and calls
 * `callback` with `user` for each event, by the card watch of `cardlink read --watch` and of
 * the service: a card that stays is told once, a swap between two polls is a new card, a read
 * that fails with a card there is tried once more before it is refused, and after a failed
 * read the reader's health check tells a lost reader, which is initialised again (with a
 * back-off) until it is back. Each read of the watch becomes the handle's last read, so that
 * a callback may ask cardlink_photo for the card it is told of. `flags` as for cardlink_read.
 * CARDLINK_E_NULL_ARGUMENT without a callback; CARDLINK_E_BUSY when a watch already runs on
 * the handle. */
CARDLINK_EXPORT cardlink_status CARDLINK_CALL cardlink_watch_start(cardlink_reader reader,
                                                                   unsigned interval_ms, int flags,
                                                                   cardlink_watch_callback callback,
                                                                   void* user);

/* Stops the watch and returns once no callback runs any more; CARDLINK_OK also when none ran. */
CARDLINK_EXPORT cardlink_status CARDLINK_CALL cardlink_watch_stop(cardlink_reader reader);

/* Why the handle's last call failed, or why its last read or its opening did not read, in
 * the run's language; "" when nothing failed. Handle 0: why the last cardlink_open gave no
 * handle. For another handle that is not open it writes the text that says so and returns
 * CARDLINK_E_HANDLE. */
CARDLINK_EXPORT cardlink_status CARDLINK_CALL cardlink_last_error(cardlink_reader reader,
                                                                  char* buffer, size_t size,
                                                                  size_t* needed);

#ifdef __cplusplus
}
#endif

#endif /* CARDLINK_CARDLINK_H_ */
