#include "serve/page.h"

#include <nlohmann/json.hpp>

#include "cards/card_kinds.h"
#include "session/field_labels.h"
#include "session/read_outcome.h"
#include "session/texts.h"

namespace cardlink {

namespace {

using json = nlohmann::ordered_json;

// A catalogue's text as HTML text: catalogues are outside input.
std::string Escaped(const std::string& text) {
  std::string out;
  // One pass over the source, so an ampersand just written is not escaped again: R&D grows from 3
  // to 7 bytes. The bytes of a multi-byte UTF-8 character are all 0x80 or above and pass
  // unchanged.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Needed because PageHtml() puts the result inside a double-quoted attribute. Single quotes
      // pass as they are, so the result does not fit a single-quoted one.
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The months' names, January first, for the page's dates.
json Months() {
  json months = json::array();
  for (int month = 0; month < 12; ++month) {
    months.push_back(Say(static_cast<Text>(static_cast<int>(Text::kMonth1) + month)));
  }
  return months;
}

}  // namespace

std::string PageHtml() {
  return R"PAGE(<!DOCTYPE html>
<html lang=")PAGE" +
         Escaped(Say(Text::kPageLanguage)) + R"PAGE(">
<head>
<meta charset="utf-8">
<title>cardlink</title>
<link rel="stylesheet" href="/page.css">
<script src="/page.js" defer></script>
</head>
<body>
<header>
  <h1 id="heading"></h1>
  <p id="status" class="status"></p>
</header>
<main>
  <section id="checks" class="checks" hidden>
    <h2 id="checksTitle"></h2>
    <ul id="checkList"></ul>
  </section>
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

namespace {

// How each kind of card is shown, by the text output's definition (session/field_labels): its
// name, whether it is said above the fields, and its rows in the order `cardlink read` prints
// them: each of a read's 13 strings ("string", its place) under its label, then the kind's
// fields that fill no string, by name.
json CardViews() {
  json views = json::object();
  for (const card_kinds::CardKindFacts& facts : card_kinds::kCardKinds) {
    const CardLabels labels = CardLabelsOf(facts.jsonName);
    const std::vector<std::string> keys = StringFieldNames(facts);
    json rows = json::array();
    for (size_t i = 0; i < keys.size() && i < labels.strings.size(); ++i) {
      rows.push_back({{"string", i}, {"key", keys[i]}, {"label", labels.strings[i]}});
    }
    for (const std::string& other : labels.otherFields) {
      rows.push_back({{"key", other}, {"label", FieldLabel(other)}});
    }
    views[facts.jsonName] = {{"kind", labels.kindName}, {"titled", labels.titled}, {"rows", rows}};
  }
  return views;
}

}  // namespace

std::string PageScript() {
  json words = {{"title", Say(Text::kPageTitle)},
                {"photo", Say(Text::kPagePhotoAlt)},
                {"connecting", Say(Text::kPageConnecting)},
                {"readerOn", Say(Text::kPageReaderOnPort)},
                {"simulated", Say(Text::kPageSimulated)},
                {"readerDown", Say(Text::kPageReaderDown)},
                {"readerDownBecause", Say(Text::kPageReaderDownBecause)},
                {"reconnecting", Say(Text::kPageReconnecting)},
                {"retrying", Say(Text::kPageRetryingIn)},
                {"blocked", Say(Text::kPageBlocked)},
                {"place", Say(Text::kPagePlaceCard)},
                {"connectReader", Say(Text::kPageConnectReader)},
                {"looking", Say(Text::kPageLooking)},
                {"read", Say(Text::kPageCardRead)},
                {"readNow", Say(Text::kPageReadNow)},
                {"reading", Say(Text::kPageReading)},
                {"noAnswer", Say(Text::kPageNoAnswer)},
                {"refused",
                 {{ReasonName(Reason::kCardTypeUnsupported), Say(Text::kPageRefusedType)},
                  {ReasonName(Reason::kReadFailed), Say(Text::kPageRefusedRead)},
                  {ReasonName(Reason::kPhotoDecodeFailed), Say(Text::kPageRefusedPhoto)}}},
                {"kindLabel", Say(Text::kLabelCard)},
                {"views", CardViews()},
                {"checks",
                 {{"title", Say(Text::kPageChecks)},
                  {"failed", Say(Text::kCheckFailed)},
                  {"warning", Say(Text::kCheckWarning)},
                  {"unknown", Say(Text::kCheckUnknown)}}},
                {"region", Say(Text::kLabelRegion)},
                {"age", Say(Text::kLabelAge)},
                {"ageYears", Say(Text::kAgeYears)},
                {"date", Say(Text::kDate)},
                {"months", Months()},
                {"dateWithDigits", Say(Text::kDateWithDigits)},
                {"residentType", card_kinds::kCardKinds[0].jsonName}};
  // The words go in as JSON, so that a catalogue's quote cannot end the script's string.
  return "'use strict';\n// The service's words, in its language.\nconst words = " +
         words.dump(-1, ' ', true, json::error_handler_t::replace) + ";\n" + R"PAGE(
// Every text the page shows, in one place: the service's words (above, in its language) made
// into the page's texts; {1}, {2}, ... in a word stand for values.
const fill = (text, ...values) => text.replace(/\{([1-9])\}/g,
  (all, n) => (n <= values.length ? String(values[n - 1]) : all));
const texts = {
  title: words.title,
  photo: words.photo,
  connecting: words.connecting,
  readerOn: (port, id, simulated) => fill(words.readerOn, port) + (id ? ' (' + id + ')' : '') +
    (simulated ? words.simulated : ''),
  readerDown: why => (why ? fill(words.readerDownBecause, why) : words.readerDown),
  reconnecting: words.reconnecting,
  retrying: seconds => fill(words.retrying, seconds),
  blocked: words.blocked,
  place: words.place,
  connectReader: words.connectReader,
  looking: words.looking,
  read: words.read,
  readNow: words.readNow,
  reading: words.reading,
  noAnswer: words.noAnswer,
  // What a card that cannot be read shows, by its reason; the service's message otherwise.
  refused: words.refused,
  // How each kind of card is shown, as cardlink read shows it: its name above the fields (but
  // the resident card's), then its rows in order, each a string of the read or a named field;
  // a card of a type the page does not know is shown as a resident card.
  kindLabel: words.kindLabel,
  views: words.views,
  residentType: words.residentType,
  // The card checks: their title and each verdict's word; the region's and the age's rows.
  checks: words.checks,
  region: words.region,
  age: words.age,
  ageYears: years => fill(words.ageYears, years),
  // A card's date YYYYMMDD as people write it, beside its digits; '' for one that is no date.
  date: digits => {
    const m = /^(\d{4})(\d{2})(\d{2})$/.exec(digits);
    if (!m) return '';
    const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
    const d = new Date(Date.UTC(year, month - 1, day));
    if (year < 1 || d.getUTCFullYear() !== year || d.getUTCMonth() !== month - 1 ||
        d.getUTCDate() !== day) {
      return '';
    }
    return fill(words.dateWithDigits, fill(words.date, year, words.months[month - 1], day),
      digits);
  },
};
// The fields that hold dates.
const dateFields = ['birthDate', 'validStart', 'validEnd'];
let readerUp = false;

const $ = id => document.getElementById(id);

function showStatus(s) {
  readerUp = s.initialized;
  const line = $('status');
  line.textContent = s.initialized ? texts.readerOn(s.port, s.deviceId, s.simulated)
    : texts.readerDown(s.lastError);
  line.className = 'status ' + (s.initialized ? 'ok' : 'down');
  if (s.card === 'none' || !s.initialized) clearCard();
  if (s.card === 'unknown' && s.initialized) $('hint').textContent = texts.looking;
}

function showCard(doc) {
  const table = $('fields');
  table.replaceChildren();
  const view = texts.views[doc.cardType] || texts.views[texts.residentType];
  const rows = view.titled ? [[texts.kindLabel, view.kind, 'kind']] : [];
  view.rows.forEach(r => {
    const value = r.string !== undefined ? doc.fields[r.string] : (doc.card || {})[r.key];
    rows.push([r.key && r.label, value === undefined ? '' : value, r.key]);
  });
  // Under the card's fields: the place its number names and the holder's age.
  if (doc.region) rows.push([texts.region, doc.region.name, 'region']);
  if (Number.isInteger(doc.age)) rows.push([texts.age, texts.ageYears(doc.age), 'age']);
  rows.forEach(([label, value, key]) => {
    if (!label || value === '') return;
    const row = table.insertRow();
    row.dataset.field = key;
    row.insertCell().textContent = label;
    row.insertCell().textContent =
      (dateFields.includes(key) && texts.date(value)) || value;
  });
  showChecks(doc.checks || []);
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

// The checks that are not ok, above the card, each with its verdict's word; none: hidden.
function showChecks(checks) {
  const list = $('checkList');
  list.replaceChildren();
  checks.filter(check => check.verdict !== 'ok').forEach(check => {
    const item = document.createElement('li');
    item.className = check.verdict;
    item.dataset.check = check.name;
    const verdict = document.createElement('strong');
    verdict.textContent = texts.checks[check.verdict] || check.verdict;
    item.append(verdict, ' ', check.text);
    list.append(item);
  });
  $('checksTitle').textContent = texts.checks.title;
  $('checks').hidden = list.children.length === 0;
  $('checks').className = 'checks' + (checks.some(check => check.verdict === 'failed')
    ? ' failed' : '');
}

function clearCard() {
  showChecks([]);
  $('fields').replaceChildren();
  $('photo').removeAttribute('src');
  $('card').className = 'card empty';
  // What the operator is to do: place a card, or, with no reader, connect one.
  $('hint').textContent = readerUp ? texts.place : texts.connectReader;
  $('hint').className = '';
}

function showRefused(r) {
  clearCard();
  // The page's words for the reason, with what the reader said of this card put in.
  const words = texts.refused[r.reason];
  $('hint').textContent = words ? words.replace('{1}', r.message) : r.message;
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
$('heading').textContent = texts.title;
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
      const words = texts.refused[doc.reason];
      result.textContent = words ? words.replace('{1}', doc.lastError) : doc.lastError;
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
.checks { margin: 1.5em 0 0; padding: 0.6em 1em; border: 2px solid #d9a400; border-radius: 8px;
  background: #fff6d5; }
.checks.failed { border-color: #c00; background: #fde8e8; }
.checks h2 { font-size: 1.1em; margin: 0 0 0.3em; }
.checks ul { margin: 0; padding-left: 1.2em; }
.checks li { margin: 0.2em 0; }
.checks li.failed strong { color: #b00; }
.checks li.warning strong { color: #8a6100; }
.checks li.unknown strong { color: #555; }
button { font-size: 1em; padding: 0.4em 1em; }
)PAGE";
}

}  // namespace cardlink
