#include "serve/page.h"

namespace cardlink {

const char* PageHtml() {
  return R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>cardlink: identity card reader</title>
<link rel="stylesheet" href="/page.css">
<script src="/page.js" defer></script>
</head>
<body>
<header>
  <h1>cardlink</h1>
  <p id="status" class="status">connecting to the reader service ...</p>
</header>
<main>
  <section id="card" class="card empty">
    <img id="photo" alt="photo of the holder" width="102" height="126">
    <table id="fields"></table>
  </section>
  <p id="hint">Place an identity card on the reader.</p>
  <button id="read" type="button">Read now</button>
  <p id="readResult"></p>
</main>
</body>
</html>
)PAGE";
}

const char* PageScript() {
  return R"PAGE('use strict';
// The labels of the 13 strings of a read, in record order; the two reserved ones are not shown.
const labels = ['Name', 'Sex', 'Nation', 'Birth date', 'ID number', 'Address', 'Authority',
  'Valid from', 'Valid until', 'Newest address', '', '', 'Serial number'];

function showStatus(s) {
  const text = s.initialized
    ? 'Reader on port ' + s.port + (s.deviceId ? ' (' + s.deviceId + ')' : '') +
      (s.simulated ? ', simulated reader: the cards are samples' : '')
    : 'Reader not available' + (s.lastError ? ': ' + s.lastError : '');
  const line = document.getElementById('status');
  line.textContent = text;
  line.className = 'status ' + (s.initialized ? 'ok' : 'down');
}

// "chineseName" -> "Chinese name": the named fields of the other card types as labels.
function labelOf(key) {
  const words = key.replace(/([A-Z])/g, ' $1').toLowerCase();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

function showCard(doc) {
  const table = document.getElementById('fields');
  table.replaceChildren();
  // The resident card by its record positions; the other cards by their own named fields.
  const named = doc.cardType && doc.cardType !== 'resident' && doc.card &&
    Object.keys(doc.card).length > 0;
  const rows = named ? Object.entries(doc.card).map(([key, value]) => [labelOf(key), value])
    : doc.fields.map((value, i) => [labels[i], value]);
  rows.forEach(([label, value]) => {
    if (!label || value === '') return;
    const row = table.insertRow();
    row.insertCell().textContent = label;
    row.insertCell().textContent = value;
  });
  const photo = document.getElementById('photo');
  if (doc.photo) {
    photo.src = 'data:image/png;base64,' + doc.photo.png;
  } else {
    photo.removeAttribute('src');
  }
  document.getElementById('card').className = 'card';
  document.getElementById('hint').textContent = 'Card read.';
}

function clearCard() {
  document.getElementById('fields').replaceChildren();
  document.getElementById('photo').removeAttribute('src');
  document.getElementById('card').className = 'card empty';
  document.getElementById('hint').textContent = 'Place an identity card on the reader.';
}

const events = new EventSource('/api/v1/events');
events.addEventListener('status', e => showStatus(JSON.parse(e.data)));
events.addEventListener('card', e => showCard(JSON.parse(e.data)));
events.addEventListener('removed', () => clearCard());
events.onerror = () => {
  const line = document.getElementById('status');
  line.textContent = 'The reader service does not answer; retrying ...';
  line.className = 'status down';
};

document.getElementById('read').addEventListener('click', async () => {
  const result = document.getElementById('readResult');
  result.textContent = 'Reading ...';
  try {
    const response = await fetch('/api/v1/read', {method: 'POST'});
    const doc = await response.json();
    if (!response.ok) {
      result.textContent = doc.error.message + ' (' + doc.error.code + ')';
    } else if (doc.result) {
      result.textContent = '';
      showCard(doc);
    } else {
      result.textContent = doc.lastError;
    }
  } catch (error) {
    result.textContent = 'The reader service does not answer.';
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
button { font-size: 1em; padding: 0.4em 1em; }
)PAGE";
}

}  // namespace cardlink
