// The Node.js binding on a copy of the program folder (argv[2]) with the simulated reader: the
// default card read, its photo, and the watch seeing a swap and a removal.
'use strict';
const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'cardlink-node-'));
const folder = path.join(scratch, 'cardlink');
fs.cpSync(process.argv[2], folder, { recursive: true, verbatimSymlinks: true });
fs.rmSync(path.join(folder, 'hardware/sdt/sim.ini'), { force: true });
fs.rmSync(path.join(folder, 'img'), { recursive: true, force: true });
const cardlink = require(path.join(folder, 'cardlink.js'));  // beside the library
const sim = (action) => execFileSync(path.join(folder, 'cardlink'), ['sim', ...action.split(' ')]);
const options = { programFolder: folder, workingFolder: folder, language: 'en' };

async function main() {
  const document = cardlink.read(options);
  assert.strictEqual(document.outcome, 'card');
  assert.strictEqual(document.fields[4], '110105199003071239');
  assert.match(cardlink.version(), /^1\./);

  const reader = new cardlink.Reader(options);
  assert.strictEqual(reader.photo(), null);
  assert.match(reader.read({ photoPng: true }).photo.png, /^iVBORw0KGgo/);
  assert.strictEqual(reader.photo('png').subarray(1, 4).toString(), 'PNG');
  assert.strictEqual(reader.photo('bmp').subarray(0, 2).toString(), 'BM');
  assert.match(reader.photo('path'), /P110105199003071239\.bmp$/);

  const seen = [];
  let wake = null;
  const waitFor = (count) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('seen only ' + JSON.stringify(seen))), 20000);
    wake = () => { if (seen.length >= count) { clearTimeout(timer); resolve(); } };
    wake();
  });
  reader.watch((kind, placement, doc) => {
    seen.push([kind, placement, doc ? doc.fields[4] : null]);
    if (wake) wake();
  }, { intervalMs: 50 });
  await waitFor(1);
  sim('card long-term');
  await waitFor(2);
  sim('card none');
  await waitFor(3);
  await reader.stopWatch();
  reader.close();
  assert.throws(() => reader.read(), (e) => e.status === 2);  // CARDLINK_E_HANDLE
  assert.deepStrictEqual(seen.slice(0, 3), [['card', 1, '110105199003071239'],
    ['card', 2, '110102195209180310'], ['removed', 2, null]]);
  console.log('node binding: read, photo, watch', JSON.stringify(seen.slice(0, 3)));
}

main().then(() => fs.rmSync(scratch, { recursive: true, force: true }), (error) => {
  console.error(error);
  process.exitCode = 1;
});
