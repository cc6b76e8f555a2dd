"""cardlink: read Chinese resident identity cards from Python, through libcardlink (ctypes).

    import cardlink
    with cardlink.Reader(program_folder="/usr/lib/cardlink") as reader:
        document = reader.read()              # the dict of `cardlink read --json`
        photo = reader.photo(cardlink.PNG)    # bytes, or None when the read filed none
    document = cardlink.read()                # open, read once, close

The library is found beside this file (the program folder of the zips and of the build), then
by its name (the Debian package's libcardlink.so.1); CARDLINK_LIBRARY names another.
"""
import ctypes
import json
import os
import sys

BMP_PATH, BMP, PNG = 0, 1, 2
READ_PHOTO_PNG = 1
WATCH_KINDS = ("card", "removed", "refused", "reader-lost", "reader-back")


class Error(Exception):
    """A call that failed: `status` its code (CARDLINK_E_...), the message the library's."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


class _Options(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("program_folder", ctypes.c_char_p),
                ("working_folder", ctypes.c_char_p), ("device_dir", ctypes.c_char_p),
                ("language", ctypes.c_char_p)]


class _Event(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("kind", ctypes.c_int),
                ("placement", ctypes.c_ulong), ("reason", ctypes.c_int),
                ("document", ctypes.c_char_p), ("error", ctypes.c_char_p)]


_CALLBACK = ctypes.CFUNCTYPE(
    None, ctypes.c_void_p, ctypes.POINTER(_Event))  # cdecl on both word sizes
_E_BUFFER_TOO_SMALL = 3
_OK, _E_READER = 0, 6


def _load():
    named = os.environ.get("CARDLINK_LIBRARY")
    here = os.path.dirname(os.path.abspath(__file__))
    file = "cardlink.dll" if sys.platform == "win32" else "libcardlink.so.1"
    for path in ([named] if named else []) + [os.path.join(here, file), file]:
        try:
            return ctypes.CDLL(path)
        except OSError:
            if path == file:
                raise
    raise OSError("no " + file)


_lib = _load()
_reader, _size, _p_size, _status = ctypes.c_ulong, ctypes.c_size_t, ctypes.POINTER(ctypes.c_size_t), ctypes.c_int
for name, args in {
        "cardlink_open": [ctypes.POINTER(_Options), ctypes.POINTER(_reader), ctypes.POINTER(ctypes.c_int)],
        "cardlink_close": [_reader],
        "cardlink_read": [_reader, ctypes.c_int, ctypes.c_char_p, _size, _p_size, ctypes.POINTER(ctypes.c_int)],
        "cardlink_document": [_reader, ctypes.c_char_p, _size, _p_size],
        "cardlink_photo": [_reader, ctypes.c_int, ctypes.c_void_p, _size, _p_size],
        "cardlink_watch_start": [_reader, ctypes.c_uint, ctypes.c_int, _CALLBACK, ctypes.c_void_p],
        "cardlink_watch_stop": [_reader],
        "cardlink_last_error": [_reader, ctypes.c_char_p, _size, _p_size]}.items():
    getattr(_lib, name).argtypes = args
    getattr(_lib, name).restype = _status
_lib.cardlink_version.restype = ctypes.c_char_p
_lib.cardlink_reason_code.restype = ctypes.c_char_p
_lib.cardlink_reason_code.argtypes = [ctypes.c_int]


def version():
    return _lib.cardlink_version().decode()


def _fetch(call, text=True):
    """Calls call(buffer, size, needed) with a buffer that fits (asked for first)."""
    needed = ctypes.c_size_t(0)
    status = call(None, 0, ctypes.byref(needed))
    while status == _E_BUFFER_TOO_SMALL:
        buffer = ctypes.create_string_buffer(needed.value)
        status = call(buffer, needed.value, ctypes.byref(needed))
        if status == _OK:
            return status, (buffer.value.decode() if text else buffer.raw[:needed.value])
    return status, None


class Reader:
    """One open reader; close() or a with block gives it up."""

    def __init__(self, program_folder=None, working_folder=None, device_dir=None, language=None):
        options = _Options(ctypes.sizeof(_Options), *(
            None if v is None else os.fsencode(v)
            for v in (program_folder, working_folder, device_dir, language)))
        self._handle = _reader(0)
        reason = ctypes.c_int(0)
        status = _lib.cardlink_open(ctypes.byref(options), ctypes.byref(self._handle), ctypes.byref(reason))
        if status not in (_OK, _E_READER):
            raise Error(status, self._error(0))
        # Not ready (no reader yet): the handle stays, each read tries again.
        self.ready = status == _OK
        self._callback = None

    def _error(self, handle=None):
        return _fetch(lambda b, s, n: _lib.cardlink_last_error(
            self._handle if handle is None else handle, b, s, n))[1] or ""

    def _check(self, status):
        if status != _OK:
            raise Error(status, self._error())

    def read(self, photo_png=False):
        """One read: the document as a dict, whatever its outcome ("outcome", "reason")."""
        flags = READ_PHOTO_PNG if photo_png else 0
        status = _lib.cardlink_read(self._handle, flags, None, 0, None, None)
        if status != _E_BUFFER_TOO_SMALL:
            self._check(status)
        status, document = _fetch(lambda b, s, n: _lib.cardlink_document(self._handle, b, s, n))
        self._check(status)
        return json.loads(document)

    def photo(self, form=PNG):
        """The last read's photo: bytes (BMP, PNG) or the bitmap's path; None without one."""
        status, value = _fetch(lambda b, s, n: _lib.cardlink_photo(self._handle, form, b, s, n),
                               text=form == BMP_PATH)
        if status == 7:  # CARDLINK_E_NO_PHOTO
            return None
        self._check(status)
        return value

    def watch(self, callback, interval_ms=200, photo_png=False):
        """Calls callback(kind, placement, document or None, error) on the watch thread."""
        def call(_user, event):
            e = event.contents
            callback(WATCH_KINDS[e.kind], e.placement,
                     json.loads(e.document) if e.document else None, (e.error or b"").decode())
        self._callback = _CALLBACK(call)  # kept alive while the watch runs
        self._check(_lib.cardlink_watch_start(self._handle, interval_ms,
                                              READ_PHOTO_PNG if photo_png else 0,
                                              self._callback, None))

    def stop_watch(self):
        self._check(_lib.cardlink_watch_stop(self._handle))

    def close(self):
        if self._handle.value:
            self._check(_lib.cardlink_close(self._handle))
            self._handle = _reader(0)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


def read(photo_png=False, **options):
    """Opens the reader, reads once and closes it: the document as a dict."""
    with Reader(**options) as reader:
        return reader.read(photo_png)
