// cardlink: read Chinese resident identity cards from Node.js, through libcardlink (koffi).
//
//   const cardlink = require('./cardlink');
//   const reader = new cardlink.Reader({ programFolder: '/usr/lib/cardlink' });
//   const document = reader.read();       // the object of `cardlink read --json`
//   const png = reader.photo('png');      // a Buffer, or null when the read filed none
//   reader.close();
//
// The library is found beside this file, then by its name; CARDLINK_LIBRARY names another.
'use strict';
const fs = require('fs');
const path = require('path');
const koffi = require('koffi');

const file = process.platform === 'win32' ? 'cardlink.dll' : 'libcardlink.so.1';
const beside = path.join(__dirname, file);
const lib = koffi.load(process.env.CARDLINK_LIBRARY || (fs.existsSync(beside) ? beside : file));

const Options = koffi.struct('cardlink_options', {
  size: 'size_t', program_folder: 'const char *', working_folder: 'const char *',
  device_dir: 'const char *', language: 'const char *',
});
const Event = koffi.struct('cardlink_watch_event', {
  size: 'size_t', kind: 'int', placement: 'unsigned long', reason: 'int',
  document: 'const char *', error: 'const char *',
});
const Callback = koffi.proto('void cardlink_watch_callback(void *user, const cardlink_watch_event *event)');
const api = {
  version: lib.func('const char *cardlink_version(void)'),
  open: lib.func('int cardlink_open(const cardlink_options *options, _Out_ unsigned long *reader, _Out_ int *reason)'),
  close: lib.func('int cardlink_close(unsigned long reader)'),
  read: lib.func('int cardlink_read(unsigned long reader, int flags, void *buffer, size_t size, _Out_ size_t *needed, _Out_ int *reason)'),
  document: lib.func('int cardlink_document(unsigned long reader, void *buffer, size_t size, _Out_ size_t *needed)'),
  photo: lib.func('int cardlink_photo(unsigned long reader, int form, void *buffer, size_t size, _Out_ size_t *needed)'),
  watchStart: lib.func('int cardlink_watch_start(unsigned long reader, unsigned int interval, int flags, cardlink_watch_callback *callback, void *user)'),
  watchStop: lib.func('int cardlink_watch_stop(unsigned long reader)'),
  lastError: lib.func('int cardlink_last_error(unsigned long reader, void *buffer, size_t size, _Out_ size_t *needed)'),
};
const OK = 0, E_BUFFER_TOO_SMALL = 3, E_READER = 6, E_NO_PHOTO = 7;
const FORMS = { path: 0, bmp: 1, png: 2 };
const KINDS = ['card', 'removed', 'refused', 'reader-lost', 'reader-back'];

// Calls call(buffer, size, needed) with a buffer that fits: [status, Buffer or null].
function fetch(call) {
  const needed = [0];
  let status = call(null, 0, needed);
  if (status !== E_BUFFER_TOO_SMALL) return [status, null];
  const buffer = Buffer.alloc(needed[0]);
  status = call(buffer, buffer.length, needed);
  return [status, status === OK ? buffer.subarray(0, needed[0]) : null];
}
const text = (buffer) => buffer.subarray(0, buffer.length - 1).toString('utf8');

class CardlinkError extends Error {
  constructor(status, message) { super(message); this.status = status; }
}

class Reader {
  constructor(options = {}) {
    const handle = [0], reason = [0];
    const status = api.open({
      size: koffi.sizeof(Options), program_folder: options.programFolder || null,
      working_folder: options.workingFolder || null, device_dir: options.deviceDir || null,
      language: options.language || null,
    }, handle, reason);
    this.handle = handle[0];
    if (status !== OK && status !== E_READER) throw new CardlinkError(status, this.error(0));
    this.ready = status === OK;  // not ready: each read tries again
  }
  error(handle = this.handle) {
    const [, buffer] = fetch((b, s, n) => api.lastError(handle, b, s, n));
    return buffer ? text(buffer) : '';
  }
  check(status) { if (status !== OK) throw new CardlinkError(status, this.error()); }
  // One read: the document, whatever its outcome ("outcome", "reason").
  read({ photoPng = false } = {}) {
    const status = api.read(this.handle, photoPng ? 1 : 0, null, 0, [0], [0]);
    if (status !== E_BUFFER_TOO_SMALL) this.check(status);
    const [fetched, buffer] = fetch((b, s, n) => api.document(this.handle, b, s, n));
    this.check(fetched);
    return JSON.parse(text(buffer));
  }
  // The last read's photo: 'png' or 'bmp' bytes, or 'path'; null without one.
  photo(form = 'png') {
    const [status, buffer] = fetch((b, s, n) => api.photo(this.handle, FORMS[form], b, s, n));
    if (status === E_NO_PHOTO) return null;
    this.check(status);
    return form === 'path' ? text(buffer) : buffer;
  }
  // listener(kind, placement, document or null, error), called on Node's thread: koffi hands
  // the watch thread's calls over to the event loop.
  watch(listener, { intervalMs = 200, photoPng = false } = {}) {
    this.callback = koffi.register((user, event) => {
      const e = koffi.decode(event, Event);
      listener(KINDS[e.kind], e.placement, e.document ? JSON.parse(e.document) : null, e.error || '');
    }, koffi.pointer(Callback));
    this.check(api.watchStart(this.handle, intervalMs, photoPng ? 1 : 0, this.callback, null));
  }
  // A promise: the stop waits on a worker thread for the watch to end, since the watch thread
  // waits for Node's thread to take a callback it is handing over.
  stopWatch() {
    return new Promise((resolve, reject) => {
      api.watchStop.async(this.handle, (failure, status) => {
        if (this.callback) koffi.unregister(this.callback);
        this.callback = null;
        if (failure) return reject(failure);
        try { this.check(status); resolve(); } catch (error) { reject(error); }
      });
    });
  }
  // Stop the watch (await stopWatch()) before closing a reader that watches.
  close() {
    if (this.handle) this.check(api.close(this.handle));
    this.handle = 0;
  }
}

// Opens the reader, reads once and closes it.
function read(options = {}) {
  const reader = new Reader(options);
  try { return reader.read(options); } finally { reader.close(); }
}

module.exports = { Reader, read, version: () => api.version(), CardlinkError };
