#include "serve/page.h"

namespace cardlink {

const char* PageHtml() {
  return R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>cardlink</title>
<link rel="stylesheet" href="/page.css">
<script src="/page.js" defer></script>
</head>
<body>
<header>
  <h1>cardlink</h1>
  <p id="status" class="status"></p>
</header>
<main>
  <section id="card" class="card empty">
    <img id="photo" width="102" height="126">
    <table id="fields"></table>
  </section>
  <p id="hint"></p>
  <button id="read" type="button"></button>
  <p id="readResult"></p>
</main>
</body>
</html>
)PAGE";
}

const char* PageScript() {
  return R"PAGE('use strict';
// Every text the page shows, in one place.
const texts = {
  title: 'cardlink: identity card reader',
  photo: 'photo of the holder',
  connecting: 'Connecting to the reader service ...',
  readerOn: (port, id, simulated) => 'Reader on port ' + port + (id ? ' (' + id + ')' : '') +
    (simulated ? ', simulated reader: the cards are samples' : ''),
  readerDown: why => 'Reader not available' + (why ? ': ' + why : ''),
  reconnecting: 'The reader service does not answer; reconnecting ...',
  retrying: seconds => 'The reader service does not answer; trying again in ' + seconds + ' s.',
  blocked: 'The browser does not let this page reach the reader service. Allow "apps and ' +
    'services on this device" for this site (in the address bar\'s site settings), then reload.',
  place: 'Place an identity card on the reader.',
  looking: 'Looking for a card ...',
  read: 'Card read.',
  readNow: 'Read now',
  reading: 'Reading ...',
  noAnswer: 'The reader service does not answer.',
  // What a card that cannot be read shows, by its reason; the service's message otherwise.
  refused: {
    'card-type-unsupported': 'This card cannot be read here: its type is not supported.',
    'read-failed': 'The card on the reader could not be read. Place it again.',
    'photo-decode-failed': 'The card was read, but its photo could not be decoded.',
  },
  // The labels of the 13 strings of a read, in record order; the reserved ones are not shown.
  labels: ['Name', 'Sex', 'Nation', 'Birth date', 'ID number', 'Address', 'Authority',
    'Valid from', 'Valid until', 'Newest address', '', '', 'Serial number'],
  // The labels of the other cards' named fields; a key without one is spelt out.
  named: {},
};

const $ = id => document.getElementById(id);

function showStatus(s) {
  const line = $('status');
  line.textContent = s.initialized ? texts.readerOn(s.port, s.deviceId, s.simulated)
    : texts.readerDown(s.lastError);
  line.className = 'status ' + (s.initialized ? 'ok' : 'down');
  if (s.card === 'none' || !s.initialized) clearCard();
  if (s.card === 'unknown' && s.initialized) $('hint').textContent = texts.looking;
}

// "chineseName" -> "Chinese name": the named fields of the other card types as labels.
function labelOf(key) {
  if (texts.named[key]) return texts.named[key];
  const words = key.replace(/([A-Z])/g, ' $1').toLowerCase();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

function showCard(doc) {
  const table = $('fields');
  table.replaceChildren();
  // The resident card by its record positions; the other cards by their own named fields.
  const named = doc.cardType && doc.cardType !== 'resident' && doc.card &&
    Object.keys(doc.card).length > 0;
  const rows = named ? Object.entries(doc.card).map(([key, value]) => [labelOf(key), value])
    : doc.fields.map((value, i) => [texts.labels[i], value]);
  rows.forEach(([label, value]) => {
    if (!label || value === '') return;
    const row = table.insertRow();
    row.insertCell().textContent = label;
    row.insertCell().textContent = value;
  });
  const photo = $('photo');
  if (doc.photo) {
    photo.src = 'data:image/png;base64,' + doc.photo.png;
  } else {
    photo.removeAttribute('src');
  }
  $('card').className = 'card';
  $('hint').textContent = texts.read;
  $('hint').className = '';
}

function clearCard() {
  $('fields').replaceChildren();
  $('photo').removeAttribute('src');
  $('card').className = 'card empty';
  $('hint').textContent = texts.place;
  $('hint').className = '';
}

function showRefused(r) {
  clearCard();
  $('hint').textContent = texts.refused[r.reason] || r.message;
  $('hint').className = 'refused';
  $('hint').dataset.reason = r.reason;
}

// The browser's local-network permission for this page: 'denied' when the browser itself
// keeps the page from the service, 'granted' or 'prompt' otherwise, '' where the browser has
// no such permission.
async function permission() {
  try {
    return (await navigator.permissions.query({name: 'loopback-network'})).state;
  } catch (error) {
    return '';
  }
}

// After a failure: a refusal by the browser looks like a service that is down; only the
// permission tells them apart.
async function showUnreachable(line) {
  const state = await permission();
  if (state === 'denied') line.textContent = texts.blocked;
  line.dataset.permission = state;
}

let retryDelay = 2;
function listen() {
  const events = new EventSource('/api/v1/events');
  events.addEventListener('open', () => { retryDelay = 2; });
  events.addEventListener('status', e => showStatus(JSON.parse(e.data)));
  events.addEventListener('card', e => showCard(JSON.parse(e.data)));
  events.addEventListener('refused', e => showRefused(JSON.parse(e.data)));
  events.addEventListener('removed', () => clearCard());
  events.onerror = () => {
    const line = $('status');
    line.className = 'status down';
    if (events.readyState !== EventSource.CLOSED) {
      line.textContent = texts.reconnecting;  // the browser reconnects by itself
      return;
    }
    // Closed for good: refused (503: too many listeners, stopping) or kept away by the
    // browser. A new stream after a pause, longer each time.
    line.textContent = texts.retrying(retryDelay);
    showUnreachable(line);
    setTimeout(listen, retryDelay * 1000);
    retryDelay = Math.min(retryDelay * 2, 30);
  };
}

document.title = texts.title;
$('photo').alt = texts.photo;
$('status').textContent = texts.connecting;
$('hint').textContent = texts.place;
$('read').textContent = texts.readNow;
listen();

$('read').addEventListener('click', async () => {
  const result = $('readResult');
  result.textContent = texts.reading;
  try {
    const response = await fetch('/api/v1/read', {method: 'POST'});
    const doc = await response.json();
    if (!response.ok) {
      result.textContent = doc.error.message + ' (' + doc.error.code + ')';
    } else if (doc.result) {
      result.textContent = '';
      showCard(doc);
    } else {
      result.textContent = texts.refused[doc.reason] || doc.lastError;
    }
  } catch (error) {
    result.textContent = texts.noAnswer;
    showUnreachable(result);
  }
});
)PAGE";
}

const char* PageStyle() {
  return R"PAGE(body { font-family: sans-serif; margin: 2em; max-width: 46em; color: #222; }
h1 { font-size: 1.4em; margin: 0 0 0.2em; }
.status { padding: 0.4em 0.8em; border-radius: 4px; background: #eee; }
.status.ok { background: #e3f4e3; }
.status.down { background: #fbe3e3; }
.card { display: flex; gap: 1.5em; align-items: flex-start; margin: 1.5em 0; padding: 1em;
  border: 1px solid #ccc; border-radius: 8px; background: #fafaf5; }
.card.empty { display: none; }
#photo { border: 1px solid #bbb; background: #fff; }
#fields td:first-child { color: #666; padding-right: 1em; white-space: nowrap; }
#fields td { padding: 0.15em 0; vertical-align: top; }
#hint.refused { color: #a00; }
button { font-size: 1em; padding: 0.4em 1em; }
)PAGE";
}

}  // namespace cardlink
