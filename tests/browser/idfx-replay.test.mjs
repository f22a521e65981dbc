// The page's replay of IDFX logs in the system's Chromium: pastes, replacements, text placed
// without keys and moves no key made replay so that the text after every entry is what
// `--text --until ENTRY` says, and at the end what `--text` says.
//
//   node --test tests/browser/idfx-replay.test.mjs
//
// TYPVUE_STATS names the built program (default build/ of this checkout), TYPVUE_CHROMIUM the
// browser (default chromium on PATH), and TYPVUE_IDFX, when set, more logs to check, apart by
// the path delimiter: only their ends and a few entries, as a long session has many.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium } from './support.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const statsProgram = process.env.TYPVUE_STATS || path.join(repo, 'build/typvue-stats');
const fixture = path.join(repo, 'tests/idfx/replay-edits.idfx');
const extra = (process.env.TYPVUE_IDFX || '').split(path.delimiter).filter((p) => p !== '');

const stats = (args) => execFileSync(statsProgram, args, { maxBuffer: 1 << 28 }).toString('utf8');
const textUntil = (log, entry) => (entry === 0 ? '' : stats(['--text', '--until', String(entry), log]));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'typvue-idfx-replay-'));
let browser;

before(async () => {
  browser = await launchChromium(work);
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

async function openPage(log) {
  const pagePath = path.join(work, path.basename(log) + '.html');
  stats(['--html', pagePath, log]);
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(message.text());
  });
  await page.goto(pathToFileURL(pagePath).href, { waitUntil: 'load' });
  return { page, errors };
}

async function textAt(page, entry) {
  return page.evaluate((value) => {
    const slider = document.getElementById('replay-slider');
    slider.value = String(value);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    return document.getElementById('replay-text').textContent;
  }, entry);
}

// Forward over the entries, back over them, then jumps from end to end, so that both
// directions of every edit run.
async function checkReplay(log, entries) {
  const { page, errors } = await openPage(log);
  try {
    assert.equal(await page.$eval('#replay', (e) => e.hidden), false, 'the replay is shown');
    const last = await page.$eval('#replay-slider', (s) => Number(s.max));
    const vs = entries(last);
    const expected = new Map(vs.map((v) => [v, textUntil(log, v)]));
    const jumps = vs.flatMap((v, i) => [vs[vs.length - 1 - i], v]);
    for (const v of [...vs, ...[...vs].reverse(), ...jumps]) {
      assert.equal(await textAt(page, v), expected.get(v), `${path.basename(log)}: the text after ${v} entries`);
    }
    assert.equal(await textAt(page, last), stats(['--text', log]), `${path.basename(log)}: the text at the end`);
    // Placed text is an entry but no keystroke.
    const keystrokes = JSON.parse(stats(['--json', log])).keystrokes;
    assert.equal(await page.$eval('#replay-position', (e) => e.textContent), `entry ${last} of ${last} (keystroke ${keystrokes} of ${keystrokes})`);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
}

describe('the replay of an IDFX log', () => {
  test('holds a paste, a replacement, placed text and moves no key made', () => {
    const json = JSON.parse(stats(['--json', fixture]));
    const events = fs.readFileSync(fixture, 'utf8');
    assert.ok(json.pastes >= 2 && json.unloggedMoves >= 1, 'the fixture pastes and moves without keys');
    assert.match(events, /type="replacement"/);
    assert.match(events, /type="insert"/);
  });

  test('shows at every entry the text --until says stood there', async () => {
    await checkReplay(fixture, (last) => Array.from({ length: last + 1 }, (_, v) => v));
  });

  for (const log of extra) {
    test(`of ${path.basename(log)} ends at its --text and agrees on the way`, async () => {
      await checkReplay(log, (last) => [0, 1, 2, Math.floor(last / 3), Math.floor(last / 2), last - 1, last]);
    });
  }
});
