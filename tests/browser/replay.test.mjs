// typvue-stats --html pages opened from file:// in the system's Chromium: the page asks for
// nothing from the network, its figures are the --json figures, its replay shows what
// `--text --until ENTRY` says stood there, and no log text ever runs as script.
//
//   node --test tests/browser/replay.test.mjs
//
// TYPVUE_STATS and TYPVUE_MAKELOG name the built programs (default build/ of this checkout),
// TYPVUE_CHROMIUM the browser (default chromium on PATH), and TYPVUE_SCREENSHOT, when set,
// a file to keep the example page's screenshot in (doc/day1-replay.png is one), and
// TYPVUE_SCREENSHOT_PHONE one of it at a phone's 390×844 (doc/day1-phone.png).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import zlib from 'node:zlib';
import { launchChromium, parseCsvTable } from './support.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const statsProgram = process.env.TYPVUE_STATS || path.join(repo, 'build/typvue-stats');
const makelogProgram = process.env.TYPVUE_MAKELOG || path.join(repo, 'build/typvue_makelog');

// The graph's palette: typed characters, text length, pause bands.
const graphColours = { typed: [0x1f, 0x5f, 0xbf], length: [0xe0, 0x70, 0x00], pause: [0xff, 0xe8, 0xa0] };

function stats(args, cwd) {
  return execFileSync(statsProgram, args, { maxBuffer: 1 << 28, cwd });
}

// The records of a CSV table.
const parseCsv = (text) => parseCsvTable(text).records;

// What the program itself says about one log: its figures, its entries and, for any number
// of keystrokes, the entry after which that many had been applied and the text then.
class LogFacts {
  constructor(logPath) {
    this.logPath = logPath;
    this.json = JSON.parse(stats(['--json', logPath]).toString('utf8'));
    const entries = parseCsv(stats(['--csv', logPath]).toString('utf8'));
    this.entryCount = entries.length;
    // keystrokesIn[v] is the number of keystrokes among the first v entries.
    this.keystrokesIn = [0];
    for (const e of entries) this.keystrokesIn.push(this.keystrokesIn.at(-1) + (e.kind === 'keystroke' ? 1 : 0));
    // keystrokeEntry[k - 1] is the entry number of the k-th keystroke.
    this.keystrokeEntry = entries.filter((e) => e.kind === 'keystroke').map((e) => Number(e.entry));
    this.keystrokeTime = entries.filter((e) => e.kind === 'keystroke').map((e) => e.time);
    this.keystrokeElapsed = entries.filter((e) => e.kind === 'keystroke').map((e) => Number(e.elapsedSeconds));
    // For each comment, the number of keystrokes before it and its entry number.
    this.comments = [];
    let keystrokes = 0;
    for (const e of entries) {
      if (e.kind === 'keystroke') ++keystrokes;
      else if (e.kind === 'comment') this.comments.push({ keystrokes, entry: Number(e.entry) });
    }
    this.texts = new Map();
  }

  get keystrokes() {
    return this.keystrokeEntry.length;
  }

  textUntilEntry(entry) {
    if (!this.texts.has(entry)) {
      this.texts.set(entry, stats(['--text', '--until', String(entry), this.logPath]).toString('utf8'));
    }
    return this.texts.get(entry);
  }

  // The text once the first v entries are applied, as --until says.
  textAfterEntries(v) {
    return v === 0 ? '' : this.textUntilEntry(v);
  }

  // The time the replay shows after v entries: that of the last keystroke among them.
  timeAfterEntries(v) {
    const k = this.keystrokesIn[v];
    return k === 0 ? undefined : this.keystrokeTime[k - 1];
  }
}

// The figure that a dotted name such as "pauses.count" names in the --json object.
function figure(json, name) {
  let value = json;
  for (const part of name.split('.')) {
    assert.ok(value !== null && typeof value === 'object' && part in value, `--json has no figure ${name}`);
    value = value[part];
  }
  return value;
}

// --- PNG, decoded with zlib alone: 8-bit RGB or RGBA, not interlaced (what Chromium writes).
function decodePng(buffer) {
  assert.equal(buffer.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n', 'not a PNG');
  let at = 8;
  let header;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colourType: body[9],
        interlace: body[12],
      };
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const { width, height, depth, colourType, interlace } = header;
  assert.equal(depth, 8, 'PNG bit depth');
  assert.equal(interlace, 0, 'PNG interlace');
  const channels = { 2: 3, 6: 4 }[colourType];
  assert.ok(channels, `PNG colour type ${colourType}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const upLeft = y > 0 && x >= channels ? pixels[(y - 1) * stride + x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      } else assert.equal(filter, 0, `PNG filter ${filter}`);
      pixels[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

function colourCounts(image, colours, tolerance) {
  const counts = Object.fromEntries(Object.keys(colours).map((name) => [name, 0]));
  let white = 0;
  const distinct = new Set();
  for (let i = 0; i < image.pixels.length; i += image.channels) {
    const [r, g, b] = image.pixels.subarray(i, i + 3);
    distinct.add((r << 16) | (g << 8) | b);
    if (r === 255 && g === 255 && b === 255) ++white;
    for (const [name, [cr, cg, cb]] of Object.entries(colours)) {
      if (Math.abs(r - cr) <= tolerance && Math.abs(g - cg) <= tolerance && Math.abs(b - cb) <= tolerance) {
        ++counts[name];
      }
    }
  }
  return { counts, white, distinct: distinct.size, total: image.width * image.height };
}

// --- The logs.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'typvue-browser-'));

function le16(v) {
  const b = Buffer.alloc(2);
  b.writeUInt16LE(v);
  return b;
}
function le32(v) {
  const b = Buffer.alloc(4);
  b.writeUInt32LE(v);
  return b;
}
function logHeader(day, month, year, startTicks, creator) {
  return Buffer.concat([le16(day), le16(month), le16(year), le16(0), le32(startTicks), le16(creator.length), creator]);
}
function keystroke(ticks, keyWord) {
  return Buffer.concat([le32(ticks), le16(0), le16(0), le16(keyWord), Buffer.alloc(4)]);
}
function comment(ticks, text) {
  return Buffer.concat([le32(ticks), le16(0x0100), le16(text.length), Buffer.alloc(6), text]);
}

const backspaceKey = 0x0e08;
const leftArrowKey = 0x4be0;
const enterKey = 0x1c0d;

// Texts that would run as script, end the data block or break out of an attribute if any
// reached the page as markup; NUL, 0xFF, and the UTF-8 bytes of U+2028, which as code page
// 437 are three other characters. No code page 437 byte is U+2028 itself.
const hostileCreator = Buffer.from('<script>alert(1)</script> "Q" & <b>bold</b>\x00\xff', 'latin1');
const hostileComments = [
  Buffer.from('</script><script>window.__typvueInjected = 1; alert(2)</script>', 'latin1'),
  Buffer.from('"><img src=x onerror="alert(3)"> &amp; &lt;b&gt;', 'latin1'),
  Buffer.from('nul[\x00] ff[\xff] ls[\xe2\x80\xa8] end', 'latin1'),
  Buffer.from('<!-- --> ]]> {"}" \\u003c/script> \\u2028', 'latin1'),
];
const hostileTyped = '<script>alert(4)</script> & "x" </script>\n<img src=x onerror=alert(5)>\xff';

function hostileLog() {
  const parts = [logHeader(24, 12, 2026, 1_000_000, hostileCreator)];
  // About a second between keystrokes, under the pause threshold: long enough to replay at 50×.
  let ticks = 1_000_000;
  const type = (keyWord) => parts.push(keystroke((ticks += 18), keyWord));
  parts.push(comment(ticks, hostileComments[0]));
  for (const [i, c] of [...hostileTyped].entries()) {
    const code = c.charCodeAt(0);
    type(c === '\n' ? enterKey : code);
    if (i === 10) parts.push(comment(ticks, hostileComments[1]));
    if (i === 30) {
      // A revision in the middle: a Backspace, a step left and a quote typed there.
      type(backspaceKey);
      type(leftArrowKey);
      type(0x0022);
    }
    if (i === 45) parts.push(comment((ticks += 90), hostileComments[2]));
  }
  parts.push(comment(ticks, hostileComments[3]));
  return Buffer.concat(parts);
}

// Each page is written from the logs' folder, so that it is named by the log's name as given.
function writePage(logPath) {
  const pagePath = logPath.replace(/\.log$/, '') + '.html';
  stats(['--html', pagePath, path.basename(logPath)], path.dirname(logPath));
  return pagePath;
}

// --- The browser.
let browser;
const pages = {};

before(async () => {
  fs.copyFileSync(path.join(repo, 'examples/day1.log'), path.join(work, 'day1.log'));
  fs.writeFileSync(path.join(work, 'hostile.log'), hostileLog());
  const logs = { day1: path.join(work, 'day1.log'), hostile: path.join(work, 'hostile.log') };
  // A study of writer-model sessions: short, one with no comments, one long enough for several
  // text snapshots, and one whose snapshots pass the page's budget of characters, so that they
  // thin out (240,000 keystrokes of the model's writer leave texts that sum to some 5 million).
  for (const [name, entries, extra] of [
    ['study-300', 300, []],
    ['study-1000', 1000, ['--keystrokes-only']],
    ['study-9000', 9000, []],
    // A writer's session of 20,000 keystrokes, 160 minutes long, the length the page is read at.
    ['writer-20000', 20000, ['--profile', 'writer']],
    ['study-240000', 240000, ['--keystrokes-only']],
  ]) {
    const logPath = path.join(work, `${name}.log`);
    execFileSync(makelogProgram, ['--entries', String(entries), logPath, ...extra], { stdio: 'ignore' });
    logs[name] = logPath;
  }
  for (const [name, logPath] of Object.entries(logs)) {
    pages[name] = { logPath, pagePath: writePage(logPath), facts: new LogFacts(logPath) };
  }
  browser = await launchChromium(work);
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Opens a page from file:// with every request but the document itself refused and counted,
// and every console error and uncaught exception kept.
async function open(name, { width = 1280, height = 800, beforeLoad } = {}) {
  const { pagePath } = pages[name];
  const url = pathToFileURL(pagePath).href;
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  const record = { requests: [], errors: [], page };
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url() === url && request.resourceType() === 'document' && request.isNavigationRequest()) {
      request.continue();
    } else {
      record.requests.push(request.url());
      request.abort();
    }
  });
  page.on('console', (message) => {
    if (message.type() === 'error') record.errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => record.errors.push(`page error: ${error.message}`));
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(url, { waitUntil: 'load' });
  return record;
}

async function seek(page, k) {
  await page.evaluate((value) => {
    const slider = document.getElementById('replay-slider');
    slider.value = String(value);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  }, k);
}

const sliderValue = (page) => page.$eval('#replay-slider', (s) => Number(s.value));
const replayText = (page) => page.$eval('#replay-text', (e) => e.textContent);
const replayTime = (page) => page.$eval('#replay-time', (e) => e.textContent);

// The entries the replay must show exactly: none, one, the middle, just before and at every
// comment, all.
function positions(facts) {
  const n = facts.entryCount;
  const all = [0, Math.min(1, n), Math.floor(n / 2), ...facts.comments.flatMap((c) => [c.entry - 1, c.entry]), n];
  return [...new Set(all)].sort((a, b) => a - b);
}

const pageNames = ['day1', 'hostile', 'study-300', 'study-1000', 'study-9000', 'writer-20000', 'study-240000'];

for (const name of pageNames) {
  describe(`the ${name} page`, () => {
    let record;
    before(async () => {
      record = await open(name);
    });
    after(async () => {
      await record.page.close();
    });

    test('opens from file:// without a console error or any other request', async () => {
      const csp = await record.page.$$eval('meta[http-equiv="Content-Security-Policy" i]', (m) => m.map((e) => e.content));
      assert.equal(csp.length, 1, 'one Content-Security-Policy meta element');
      // Exercise the replay before counting, so that lazily loaded resources show up too.
      await seek(record.page, pages[name].facts.entryCount);
      await seek(record.page, 0);
      assert.deepEqual(record.requests, [], 'requests beside the document');
      assert.deepEqual(record.errors, [], 'console errors');
    });

    test('each summary cell shows its --json figure', async () => {
      const { json } = pages[name].facts;
      const cells = await record.page.$$eval('[data-figure]', (es) =>
        es.map((e) => ({ name: e.dataset.figure, json: e.dataset.json, title: e.title, text: e.textContent.trim() })),
      );
      assert.ok(cells.length >= 10, `only ${cells.length} summary cells name their figure`);
      for (const cell of cells) {
        assertCellShows(cell, figure(json, cell.name));
      }
      const names = cells.map((c) => c.name);
      for (const expected of ['keystrokes', 'comments', 'typingSeconds', 'pauses.count', 'bursts.count']) {
        assert.ok(names.includes(expected), `no summary cell for ${expected}`);
      }
    });

    test('the slider runs over every entry and seeking shows the text as it stood', async () => {
      const { facts } = pages[name];
      const range = await record.page.$eval('#replay-slider', (s) => [s.type, Number(s.min), Number(s.max)]);
      assert.deepEqual(range, ['range', 0, facts.entryCount], 'the slider counts entries, comments too');
      // Forward, then back over the same positions, so that both directions of every edit run;
      // then from end to end in turn, far jumps that a snapshot of the text serves.
      const vs = positions(facts);
      const jumps = vs.flatMap((v, i) => [vs[vs.length - 1 - i], v]);
      for (const v of [...vs, ...[...vs].reverse(), ...jumps]) {
        await seek(record.page, v);
        assert.equal(await sliderValue(record.page), v);
        assert.equal(await replayText(record.page), facts.textAfterEntries(v), `text after ${v} entries`);
        const status = await record.page.$eval('#replay-position', (e) => e.textContent);
        assert.equal(status, `entry ${v} of ${facts.entryCount} (keystroke ${facts.keystrokesIn[v]} of ${facts.keystrokes})`);
        if (facts.keystrokesIn[v] > 0) {
          assert.equal(await replayTime(record.page), facts.timeAfterEntries(v), `time after ${v} entries`);
        }
      }
      await seek(record.page, facts.entryCount);
      assert.equal(await replayText(record.page), facts.json.text.content, 'text at the end is --json text.content');
    });
  });
}

// A cell shows its figure as --json has it for people: a number rounded to at most three
// decimals, a whole number, a string as it is, null as a dash; and it carries the exact value
// for scripts in data-json and for people in its title.
function assertCellShows(cell, value) {
  assert.deepEqual(JSON.parse(cell.json), value, `${cell.name}: data-json`);
  assert.equal(cell.title, cell.json, `${cell.name}: the title holds the exact value`);
  if (value === null) {
    assert.equal(cell.text, '\u2013', `${cell.name} is null in --json`);
  } else if (typeof value === 'number') {
    const decimals = (cell.text.split('.')[1] || '').length;
    assert.match(cell.text, /^-?\d+(\.\d{1,3})?$/, `${cell.name}: at most three decimals, not ${cell.text}`);
    if (Number.isInteger(value) && !cell.json.includes('.')) {
      assert.equal(cell.text, String(value), `${cell.name}: a count shows whole`);
    } else {
      assert.ok(Math.abs(Number(cell.text) - value) <= 0.5 * 10 ** -decimals + 1e-12,
        `${cell.name}: ${cell.text} is not ${value} rounded`);
    }
  } else {
    assert.equal(cell.text, String(value), cell.name);
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

for (const name of ['day1', 'hostile', 'study-1000']) {
  describe(`the ${name} page's replay controls`, () => {
    let record;
    before(async () => {
      record = await open(name);
    });
    after(async () => {
      await record.page.close();
    });

    test('play at 50× advances at about that speed, and pause stops', async () => {
      const { page } = record;
      const { facts } = pages[name];
      await seek(page, 0);
      await page.select('#replay-speed', '50');
      const label = () => page.$eval('#replay-play', (b) => [b.textContent, b.getAttribute('aria-label')]);
      const idle = await label();
      const started = performance.now();
      await page.click('#replay-play');
      assert.notDeepEqual(await label(), idle, 'the play button turns into pause');
      await sleep(300);
      await page.click('#replay-play');
      const seconds = (performance.now() - started) / 1000;
      const stopped = await sliderValue(page);
      assert.ok(stopped > 0 && stopped < facts.entryCount, `played to entry ${stopped}`);
      assert.deepEqual(await label(), idle, 'the play button says play again once paused');
      // The typing time replayed: at most 50 times the time it played (measured here, so a
      // little longer than in the page), and at least ten times the 300 ms it surely played.
      const replayed = facts.keystrokeElapsed[facts.keystrokesIn[stopped] - 1];
      assert.ok(replayed <= 50 * seconds, `${replayed} s of typing replayed in ${seconds} s`);
      assert.ok(replayed >= 3, `only ${replayed} s of typing replayed in ${seconds} s`);
      await sleep(400);
      assert.equal(await sliderValue(page), stopped, 'nothing moves after pause');
      assert.equal(await replayText(page), facts.textAfterEntries(stopped), `text after ${stopped} entries`);
      assert.equal(await replayTime(page), facts.timeAfterEntries(stopped), `time after ${stopped} entries`);
      assert.deepEqual(record.errors, []);
    });

    test('stepping back one entry at a time from the end reaches the empty text', async () => {
      const { page } = record;
      const { facts } = pages[name];
      await seek(page, facts.entryCount);
      // By the button and by the arrow key in turn.
      for (let v = facts.entryCount; v > 0; --v) {
        if (v % 2 === 0) await page.click('#replay-back');
        else await page.keyboard.press('ArrowLeft');
        assert.equal(await sliderValue(page), v - 1);
        // Every step of the small logs, and now and then for the longer one.
        if (facts.entryCount <= 400 || v % 97 === 0) {
          assert.equal(await replayText(page), facts.textAfterEntries(v - 1), `text after ${v - 1} entries`);
        }
      }
      assert.equal(await replayText(page), '');
      await page.keyboard.press('ArrowLeft');
      await page.click('#replay-back');
      assert.equal(await sliderValue(page), 0, 'no step before the first keystroke');
      assert.equal(await replayText(page), '');
      assert.deepEqual(record.errors, []);
    });
  });
}

// The page as people read it, on a desktop and on a phone.
const viewports = [
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
];

for (const name of ['day1', 'hostile', 'writer-20000']) {
  for (const viewport of viewports) {
    describe(`the ${name} page at ${viewport.width}×${viewport.height}`, () => {
      let record;
      before(async () => {
        record = await open(name, viewport);
      });
      after(async () => {
        await record.page.close();
      });

      test('scrolls only up and down: wide tables scroll inside their own box', async () => {
        const { page } = record;
        const overflow = await page.evaluate(() => {
          const width = document.documentElement.clientWidth;
          const wider = [];
          for (const e of document.querySelectorAll('body *')) {
            if (e.closest('.wide') && !e.classList.contains('wide')) continue; // inside a scrolling box
            const box = e.getBoundingClientRect();
            if (box.width > 0 && (box.right > width + 0.5 || box.left < -0.5)) {
              wider.push(`${e.tagName}#${e.id}.${e.className.baseVal ?? e.className} ${box.left}..${box.right}`);
            }
          }
          return { width, scrollWidth: document.documentElement.scrollWidth, wider: wider.slice(0, 5) };
        });
        assert.deepEqual(overflow.wider, [], `elements beyond the ${overflow.width} px viewport`);
        assert.ok(overflow.scrollWidth <= overflow.width, `the page is ${overflow.scrollWidth} px wide`);
        const boxes = await page.$$eval('.wide', (es) => es.map((e) => getComputedStyle(e).overflowX));
        assert.ok(boxes.length >= 3 && boxes.every((o) => o === 'auto'), `scroll boxes: ${boxes}`);
      });

      if (name === 'day1' && viewport.width < 1000 && process.env.TYPVUE_SCREENSHOT_PHONE) {
        test('keeps its screenshot, halfway through the replay', async () => {
          await seek(record.page, Math.floor(pages.day1.facts.entryCount / 2));
          fs.writeFileSync(process.env.TYPVUE_SCREENSHOT_PHONE, Buffer.from(await record.page.screenshot({ type: 'png' })));
          await seek(record.page, 0);
        });
      }

      test('names the log: the title, the heading and the graph\'s title are its path', async () => {
        const { page } = record;
        const given = path.basename(pages[name].logPath);
        assert.equal(await page.title(), given);
        assert.equal(await page.$eval('h1', (h) => h.textContent), given);
        assert.equal(await page.$eval('.graph svg > title', (t) => t.textContent), given);
      });
    });
  }
}

describe('the example page\'s tables', () => {
  let record;
  before(async () => {
    record = await open('day1');
  });
  after(async () => {
    await record.page.close();
  });

  test('the pauses by location and place are one table: a row each, named for people', async () => {
    const table = await record.page.$eval('#pause-locations', (t) => ({
      head: [...t.rows[0].cells].map((c) => c.textContent),
      rows: [...t.rows].slice(1).map((r) => [...r.cells].map((c) => c.textContent)),
      figures: [...t.querySelectorAll('td[data-figure]')].map((c) => c.dataset.figure),
    }));
    const { json } = pages.day1.facts;
    const locations = Object.keys(json.pauseLocations);
    const places = Object.keys(json.pausePlaces);
    assert.equal(table.rows.length, locations.length + places.length, 'a row per location and per place');
    assert.equal(table.rows[0][0], 'within words');
    for (const row of table.rows) {
      assert.ok(/^[a-z]+ [a-z]+/.test(row[0]) && !/[A-Z]/.test(row[0]), `a name for people: ${row[0]}`);
    }
    for (const column of ['Intervals', 'Median interval (s)', 'Pauses', 'Pause time (s)', 'Mean pause (s)']) {
      assert.ok(table.head.includes(column), `a column ${column}: ${table.head}`);
    }
    assert.equal(table.figures.length, table.rows.length * (table.head.length - 1), 'every cell a figure');
    const groups = [...new Set(table.figures.map((f) => f.slice(0, f.lastIndexOf('.'))))];
    assert.deepEqual(groups, [...locations.map((l) => `pauseLocations.${l}`), ...places.map((p) => `pausePlaces.${p}`)]);
  });

  test('the comments table has a header', async () => {
    const head = await record.page.$$eval('#comments thead th', (ths) => ths.map((th) => th.textContent));
    assert.deepEqual(head, ['Entry', 'Time', 'Comment']);
  });
});

// The S-notation for people: break numbers at least 0.8 of the text's size, and every
// insertion and deletion showing its number, not only in its tooltip.
describe('the S-notation\'s numbers', () => {
  for (const name of ['day1', 'writer-20000']) {
    test(`on the ${name} page are readable and shown`, async (t) => {
      const record = await open(name);
      t.after(() => record.page.close());
      const seen = await record.page.evaluate(() => {
        const notation = document.getElementById('snotation');
        const size = parseFloat(getComputedStyle(notation).fontSize);
        const breaks = [...notation.querySelectorAll('.break')].map((b) => parseFloat(getComputedStyle(b).fontSize) / size);
        const groups = [...notation.querySelectorAll('ins, del')].map((g) => ({
          title: g.title,
          shown: g.firstElementChild && g.firstElementChild.classList.contains('number') ? g.firstElementChild.textContent : null,
          visible: g.firstElementChild ? g.firstElementChild.getBoundingClientRect().width > 0 : false,
        }));
        return { breaks, groups };
      });
      assert.ok(seen.breaks.length > 0 && seen.breaks.every((r) => r >= 0.8 - 1e-9), `break sizes ${seen.breaks.slice(0, 5)}`);
      assert.ok(seen.groups.length > 0);
      for (const g of seen.groups) {
        assert.equal(g.shown, g.title.split(' ')[1], `${g.title}: its number shown`);
        assert.ok(g.visible, `${g.title}: the number takes room on the page`);
      }
    });
  }
});

// The graph's cursor line: drawn on the text length's axis, its last point the cursor the
// replay ends with.
describe('the graph\'s cursor line', () => {
  for (const name of ['day1', 'hostile', 'writer-20000']) {
    test(`on the ${name} page ends at the final cursor`, async (t) => {
      const record = await open(name);
      t.after(() => record.page.close());
      const { page } = record;
      const { facts } = pages[name];
      await seek(page, await page.$eval('#replay-slider', (s) => Number(s.max)));
      const lines = await page.evaluate(() => {
        const points = (d) => [...d.matchAll(/[ML](-?[\d.]+) (-?[\d.]+)/g)].map((m) => [Number(m[1]), Number(m[2])]);
        const byStroke = {};
        for (const p of document.querySelectorAll('.graph svg path')) byStroke[p.getAttribute('stroke')] = points(p.getAttribute('d'));
        const before = document.querySelector('#replay-text').firstChild.data;
        return { byStroke, cursor: before.length, legend: document.querySelector('.graph svg').textContent };
      });
      const cursorLine = lines.byStroke['#2a8a3a'];
      const lengthLine = lines.byStroke['#e07000'];
      assert.ok(cursorLine && cursorLine.length >= 2, 'a cursor line');
      assert.ok(lines.legend.includes('cursor position'), 'its legend entry');
      const [lengthX, lengthY] = lengthLine[lengthLine.length - 1];
      const [cursorX, cursorY] = cursorLine[cursorLine.length - 1];
      const perCharacter = (470 - lengthY) / facts.json.text.characters;
      assert.equal(cursorX, lengthX, 'both end at the last keystroke');
      assert.ok(Math.abs(cursorY - (470 - lines.cursor * perCharacter)) <= 0.1,
        `the line ends at y ${cursorY}; the cursor at ${lines.cursor} of ${facts.json.text.characters} calls for ${470 - lines.cursor * perCharacter}`);
    });
  }
});

// The replay for people: beside the graph or under it, its text a pane that keeps the cursor in
// view, the graph's marker at the same moment, and a line that says what the latest entry was.
for (const name of ['day1', 'hostile', 'writer-20000']) {
  for (const viewport of viewports) {
    describe(`the ${name} page's replay at ${viewport.width}×${viewport.height}`, () => {
      let record;
      before(async () => {
        record = await open(name, viewport);
      });
      after(async () => {
        await record.page.close();
      });
      const cursorInPane = (page) =>
        page.evaluate(() => {
          const pane = document.getElementById('replay-text');
          const box = pane.getBoundingClientRect();
          const visible = { top: box.top + pane.clientTop, bottom: box.top + pane.clientTop + pane.clientHeight };
          const cursor = pane.querySelector('.replay-cursor').getBoundingClientRect();
          return { visible, cursor: { top: cursor.top, bottom: cursor.bottom }, scrollTop: pane.scrollTop };
        });
      const assertCursorShown = (seen, when) =>
        assert.ok(seen.cursor.top >= seen.visible.top - 0.5 && seen.cursor.bottom <= seen.visible.bottom + 0.5,
          `${when}: the cursor at ${seen.cursor.top}..${seen.cursor.bottom} is outside the pane's ${seen.visible.top}..${seen.visible.bottom}`);

      test('the cursor stays inside the text pane at every seek and while playing', async () => {
        const { page } = record;
        const { facts } = pages[name];
        for (const v of [0, Math.floor(facts.entryCount / 2), facts.entryCount, Math.floor(facts.entryCount / 3)]) {
          await seek(page, v);
          assertCursorShown(await cursorInPane(page), `after seeking to entry ${v}`);
        }
        await seek(page, 0);
        await page.select('#replay-speed', '50');
        await page.click('#replay-play');
        await sleep(2000);
        assertCursorShown(await cursorInPane(page), 'after 2 s of play at 50×');
        // A short log has played to its end by now, and stopped.
        if ((await page.$eval('#replay-play', (b) => b.getAttribute('aria-pressed'))) === 'true') await page.click('#replay-play');
        assert.ok((await sliderValue(page)) > 0, 'it played');
        for (let i = 0; i < 3; ++i) await page.click('#replay-back');
        assertCursorShown(await cursorInPane(page), 'after three steps back');
        assert.deepEqual(record.errors, []);
      });

      test('the graph and the replay stand side by side on a wide screen and stacked on a narrow one', async () => {
        const { page } = record;
        const [graph, replay] = await page.evaluate(() =>
          ['.graph-pane', '#replay'].map((s) => {
            const b = document.querySelector(s).getBoundingClientRect();
            return { left: b.left, right: b.right, top: b.top, bottom: b.bottom };
          }),
        );
        if (viewport.width >= 1000) {
          assert.ok(graph.right <= replay.left && Math.abs(graph.top - replay.top) < 2, `side by side: ${JSON.stringify([graph, replay])}`);
          // Both on the first screen.
          assert.ok(replay.bottom <= viewport.height && graph.bottom <= viewport.height, `${graph.bottom}, ${replay.bottom}`);
        } else {
          assert.ok(replay.top >= graph.bottom - 0.5, `stacked: ${JSON.stringify([graph, replay])}`);
        }
      });

      test('the controls stay in view while the replay plays, and the marker moves with it', async () => {
        const { page } = record;
        const { facts } = pages[name];
        await seek(page, 0);
        await page.click('#replay-play');
        // Scroll so that the replay's bottom meets the screen's: its top is long gone on a phone.
        await page.evaluate(() => {
          const box = document.getElementById('replay').getBoundingClientRect();
          window.scrollBy(0, box.bottom - window.innerHeight);
        });
        await sleep(300);
        const controls = await page.$eval('.replay-controls', (e) => {
          const b = e.getBoundingClientRect();
          return { top: b.top, bottom: b.bottom };
        });
        await page.click('#replay-play');
        assert.ok(controls.top >= -0.5 && controls.bottom <= viewport.height + 0.5, `the controls at ${controls.top}..${controls.bottom}`);
        const axis = await page.evaluate(() => JSON.parse(document.getElementById('replay-data').textContent).axis);
        for (const v of [1, Math.floor(facts.entryCount / 2), facts.entryCount]) {
          await seek(page, v);
          const k = facts.keystrokesIn[v];
          const x = Number(await page.$eval('#replay-marker', (m) => m.getAttribute('x1')));
          const expected = axis[0] + (k === 0 ? 0 : facts.keystrokeElapsed[k - 1]) / 60 * (axis[1] - axis[0]) / axis[4];
          assert.ok(Math.abs(x - expected) <= 0.06, `entry ${v}: the marker at ${x}, the keystroke's time at ${expected}`);
        }
        assert.deepEqual(record.errors, []);
      });
    });
  }
}

// The --table rows of a log, for the lists that are to show them.
function tableOf(logPath, name) {
  return parseCsv(stats(['--table', name, logPath]).toString('utf8'));
}

describe('the current event line', () => {
  let record;
  let keys;
  before(async () => {
    record = await open('day1');
    keys = parseCsv(stats(['--csv', pages.day1.logPath]).toString('utf8'));
  });
  after(async () => {
    await record.page.close();
  });
  const eventAt = async (v) => {
    await seek(record.page, v);
    return record.page.$eval('#replay-event', (e) => e.textContent);
  };

  test('names the key, its location and interval, and the revision it is in', async () => {
    // The example's first revision is a deletion by Backspace.
    const revision = tableOf(pages.day1.logPath, 'revisions')[0];
    assert.equal(revision.kind, 'deletion');
    const v = Number(revision.entry);
    const k = pages.day1.facts.keystrokesIn[v];
    const key = keys[v - 1];
    assert.equal(key.key, 'Backspace');
    const seconds = Number(revision.pauseBeforeSeconds).toFixed(2);
    assert.equal(await eventAt(v), `keystroke ${k} of 326 \u00b7 Backspace \u00b7 revision \u00b7 ${seconds} s after the last \u00b7 in deletion 1`);
  });

  test('says the pause before a keystroke, and what a comment is', async () => {
    const pause = tableOf(pages.day1.logPath, 'pauses')[0];
    const v = Number(pause.entry);
    const shown = await eventAt(v);
    assert.ok(shown.startsWith(`keystroke ${pages.day1.facts.keystrokesIn[v]} of 326 \u00b7 ${keys[v - 1].key} \u00b7 `), shown);
    assert.ok(shown.includes(`${Number(pause.seconds).toFixed(2)} s after the last \u00b7 after pause 1`), shown);
    const comment = pages.day1.facts.comments[0];
    assert.equal(await eventAt(comment.entry), `comment 1 of 3 \u00b7 ${keys[comment.entry - 1].comment}`);
    assert.equal(await eventAt(0), 'before the first entry');
  });
});

// Every row of the lists, and the S-notation's marks, seek the replay to just before their
// entry, by a click and by Enter; the lists sort by each column.
for (const name of ['day1', 'hostile', 'writer-20000']) {
  describe(`the ${name} page's lists`, () => {
    let record;
    before(async () => {
      record = await open(name);
    });
    after(async () => {
      await record.page.close();
    });
    const rowsOf = (page, id) => page.$$eval(`#${id} tbody tr`, (rs) => rs.map((r) => Number(r.dataset.entry)));

    test('hold the rows of --table pauses and --table revisions and the comments', async () => {
      const { page } = record;
      const { logPath, facts } = pages[name];
      const pauseRows = tableOf(logPath, 'pauses');
      const pauses = pauseRows.map((r) => Number(r.entry));
      const shownWhere = await page.$$eval('#pause-list tbody tr', (rs) => rs.map((r) => [r.cells[4].textContent, r.cells[5].textContent]));
      assert.deepEqual(shownWhere, pauseRows.slice(0, shownWhere.length).map((r) => [r.location, r.place]), 'each pause\'s location and place');
      const revisions = tableOf(logPath, 'revisions').map((r) => Number(r.entry));
      const shownPauses = await rowsOf(page, 'pause-list');
      const shownRevisions = await rowsOf(page, 'revision-list');
      assert.deepEqual(shownPauses, pauses.slice(0, shownPauses.length));
      assert.ok(shownPauses.length === Math.min(pauses.length, 1000), `${shownPauses.length} of ${pauses.length} pauses`);
      assert.deepEqual(shownRevisions, revisions.slice(0, shownRevisions.length));
      assert.ok(shownRevisions.length === Math.min(revisions.length, 1000), `${shownRevisions.length} of ${revisions.length} revisions`);
      assert.deepEqual(await rowsOf(page, 'comments'), facts.comments.map((c) => c.entry));
    });

    test('each row and each S-notation mark seeks to just before its entry', async () => {
      const { page } = record;
      for (const id of ['pause-list', 'revision-list', 'comments']) {
        const entries = await rowsOf(page, id);
        // Every row of the short logs; of the long one every tenth and the last.
        const chosen = entries.length <= 120 ? entries.keys() : [...entries.keys()].filter((i) => i % 10 === 0 || i === entries.length - 1);
        for (const i of chosen) {
          await seek(page, 0);
          const row = await page.$(`#${id} tbody tr:nth-child(${i + 1})`);
          await row.click();
          assert.equal(await sliderValue(page), entries[i] - 1, `a click on ${id} row ${i + 1}`);
          if (i % 3 === 0) {
            await seek(page, 0);
            await row.focus();
            await page.keyboard.press('Enter');
            assert.equal(await sliderValue(page), entries[i] - 1, `Enter on ${id} row ${i + 1}`);
          }
        }
      }
      // The S-notation: every break and revision names the entry its revision began at.
      const revisions = tableOf(pages[name].logPath, 'revisions');
      const marks = await page.$$eval('#snotation [data-entry]', (es) =>
        es.map((e) => ({ entry: Number(e.dataset.entry), number: Number(e.classList.contains('break') ? e.textContent : e.querySelector('.number').textContent) })),
      );
      if (revisions.length > 0) assert.ok(marks.length > 0, 'marks in the S-notation');
      for (const mark of marks) {
        assert.equal(mark.entry, Number(revisions[mark.number - 1].entry), `revision ${mark.number} began at its entry`);
      }
      const breaks = await page.$$('#snotation .break');
      for (const [i, b] of breaks.slice(0, 40).entries()) {
        await seek(page, 0);
        await b.click();
        const entry = Number(await b.evaluate((e) => e.dataset.entry));
        assert.equal(await sliderValue(page), entry - 1, `a click on break ${i + 1}`);
      }
      assert.deepEqual(record.errors, []);
    });

    test('each list sorts by each of its columns, both ways', async () => {
      const { page } = record;
      for (const id of ['pause-list', 'revision-list', 'comments']) {
        const columns = await page.$$eval(`#${id} thead button`, (bs) => bs.length);
        for (let c = 0; c < columns; ++c) {
          for (const direction of ['ascending', 'descending']) {
            await page.click(`#${id} thead th:nth-child(${c + 1}) button`);
            const { keys, sort } = await page.$eval(`#${id}`, (t, column) => ({
              keys: [...t.tBodies[0].rows].map((r) => r.cells[column].dataset.sort ?? (r.cells[column].title || r.cells[column].textContent)),
              sort: t.tHead.rows[0].cells[column].getAttribute('aria-sort'),
            }), c);
            assert.equal(sort, direction);
            const numeric = keys.every((k) => k !== '' && !Number.isNaN(Number(k)));
            for (let i = 1; i < keys.length; ++i) {
              const order = numeric ? Number(keys[i - 1]) - Number(keys[i]) : keys[i - 1] < keys[i] ? -1 : keys[i - 1] > keys[i] ? 1 : 0;
              assert.ok(direction === 'ascending' ? order <= 0 : order >= 0, `${id} column ${c + 1} ${direction}: ${keys[i - 1]} then ${keys[i]}`);
            }
          }
        }
        // Sorted, the rows still seek to their own entries.
        const first = await page.$(`#${id} tbody tr`);
        const entry = Number(await first.evaluate((r) => r.dataset.entry));
        await first.click();
        assert.equal(await sliderValue(page), entry - 1);
      }
    });

    test('a click on the graph goes to the keystroke nearest in time', async () => {
      const { page } = record;
      const { facts } = pages[name];
      const axis = await page.evaluate(() => JSON.parse(document.getElementById('replay-data').textContent).axis);
      for (const k of [1, Math.floor(facts.keystrokes / 2), facts.keystrokes]) {
        await page.evaluate(() => document.querySelector('.graph svg').scrollIntoView());
        const box = await page.$eval('.graph svg', (g) => {
          const b = g.getBoundingClientRect();
          return { left: b.left, top: b.top, width: b.width, height: b.height };
        });
        const x = axis[0] + facts.keystrokeElapsed[k - 1] / 60 * (axis[1] - axis[0]) / axis[4];
        await page.mouse.click(box.left + (x / 960) * box.width, box.top + box.height / 2);
        const v = await sliderValue(page);
        const shown = facts.keystrokeElapsed[facts.keystrokesIn[v] - 1];
        // The nearest keystroke in time is at most one pixel of the picture away from the click.
        const pixel = (60 * axis[4]) / (axis[1] - axis[0]) / (box.width / 960);
        assert.ok(Math.abs(shown - facts.keystrokeElapsed[k - 1]) <= pixel, `clicked at keystroke ${k}'s time, went to entry ${v}`);
        assert.equal(v, facts.keystrokeEntry[facts.keystrokesIn[v] - 1], 'a keystroke\'s entry');
      }
    });
  });
}

describe('the hostile page', () => {
  let record;
  let reference;
  // Anything a log text could run calls one of these or sets the flag.
  const trap = () => {
    window.__typvueRan = [];
    for (const name of ['alert', 'confirm', 'prompt']) {
      window[name] = (...args) => window.__typvueRan.push([name, ...args]);
    }
  };
  const shape = (page) =>
    page.evaluate(() => ({
      scripts: [...document.querySelectorAll('script')].map((s) => s.type || 'classic'),
      elements: [...document.querySelectorAll('img, iframe, object, embed, b, a, link, style, base')].map((e) => e.tagName),
      handlers: [...document.querySelectorAll('*')].flatMap((e) =>
        [...e.attributes].filter((a) => a.name.startsWith('on')).map((a) => `${e.tagName}.${a.name}`),
      ),
    }));
  before(async () => {
    record = await open('hostile', { beforeLoad: trap });
    reference = await open('day1');
  });
  after(async () => {
    await record.page.close();
    await reference.page.close();
  });

  test('runs no log text as script and adds no markup of its own', async () => {
    const { page } = record;
    await seek(page, pages.hostile.facts.entryCount);
    await sleep(100);
    assert.deepEqual(await page.evaluate(() => window.__typvueRan), []);
    assert.equal(await page.evaluate(() => window.__typvueInjected), undefined);
    // The page's own scripts and elements are those of any other log's page.
    assert.deepEqual(await shape(page), await shape(reference.page));
    assert.deepEqual(record.errors, []);
    assert.deepEqual(record.requests, [], 'the <img> in a comment asked for nothing');
  });

  test('shows the creator, the comments and the typed text literally', async () => {
    const { page } = record;
    const shown = await page.evaluate(() => document.body.textContent);
    assert.ok(shown.includes(hostileCreatorShown), `the creator as typed: ${hostileCreatorShown}`);
    for (const text of hostileCommentsShown) {
      assert.ok(shown.includes(text), `a comment as typed: ${text}`);
    }
    assert.ok(shown.includes('ff[\u00a0]'), 'byte 0xFF is code page 437\'s no-break space');
    assert.ok(shown.includes('ls[\u0393\u00c7\u00bf]'), 'the bytes of U+2028 as code page 437');
    assert.ok(/nul\[.?\]/u.test(shown), 'NUL shown as one character at most');
    const { facts } = pages.hostile;
    await seek(page, facts.entryCount);
    const text = await replayText(page);
    assert.ok(text.includes('<script>alert(4)</script>'), 'the replay text holds the typed tags');
    assert.equal(text, facts.json.text.content);
  });
});

// The printable ASCII parts of the hostile texts, as any page must show them.
const hostileCreatorShown = hostileCreator.subarray(0, hostileCreator.indexOf(0)).toString('latin1');
const hostileCommentsShown = [hostileComments[0], hostileComments[1]].map((b) => b.toString('latin1'));

// The example's page changed by hand: a <base> aimed at a server on this machine, and a form
// that posts to it. The page's policy refuses both; the same page without its policy shows
// that either would have reached the server.
describe('a page changed by hand to post a form and to move its base address', () => {
  let server;
  let origin;
  const received = [];
  before(async () => {
    server = http.createServer((request, response) => {
      // A page that reached the server is asked for its icon too; that says nothing more.
      if (request.url !== '/favicon.ico') received.push(`${request.method} ${request.url}`);
      response.end('reached');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
  });
  after(async () => {
    // The browser keeps its connection open; the server closes it so as to stop.
    server.closeAllConnections();
    await new Promise((resolve) => server.close(resolve));
  });

  function changedPage(name, keepPolicy) {
    let html = fs.readFileSync(pages.day1.pagePath, 'utf8');
    const policy = /<meta http-equiv="Content-Security-Policy"[^>]*>\n/;
    assert.match(html, policy);
    html = html.replace(policy, (meta) => `${keepPolicy ? meta : ''}<base href="${origin}/base/"/>\n`);
    const form = `<form id="leak" action="${origin}/form" method="post"><input name="text" value="typed"/></form>\n`;
    html = html.replace('</body>', `${form}</body>`);
    const file = path.join(work, `${name}.html`);
    fs.writeFileSync(file, html);
    return pathToFileURL(file).href;
  }

  // Opened as it is, with no request refused by the test: only the page's policy stands
  // between it and the server.
  async function openChanged(url) {
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    await page.evaluateOnNewDocument(() => {
      window.__typvueViolations = [];
      document.addEventListener('securitypolicyviolation', (e) => window.__typvueViolations.push(e.effectiveDirective));
    });
    await page.goto(url, { waitUntil: 'load' });
    return { page, errors };
  }
  const submitSoon = (page) =>
    page.evaluate(() => {
      setTimeout(() => document.getElementById('leak').submit(), 0);
    });
  async function waitForRequest(milliseconds) {
    for (const start = performance.now(); received.length === 0 && performance.now() - start < milliseconds; ) {
      await sleep(25);
    }
  }

  test('the policy keeps the base address and refuses the form post', async (t) => {
    received.length = 0;
    const url = changedPage('changed', true);
    const { page, errors } = await openChanged(url);
    t.after(() => page.close());
    assert.equal(await page.evaluate(() => document.baseURI), url, 'the base address is the file');
    await submitSoon(page);
    await waitForRequest(1500);
    assert.deepEqual(received, [], 'requests that reached the server');
    assert.equal(page.url(), url, 'the page stayed');
    const violations = await page.evaluate(() => window.__typvueViolations);
    assert.deepEqual([...new Set(violations)].sort(), ['base-uri', 'form-action']);
    assert.equal(errors.length, 2, `the refusals, and nothing else: ${errors.join(' | ')}`);
  });

  test('without the policy the same page reaches the server', async (t) => {
    received.length = 0;
    const url = changedPage('changed-without-policy', false);
    const { page } = await openChanged(url);
    t.after(() => page.close());
    assert.equal(await page.evaluate(() => document.baseURI), `${origin}/base/`);
    await submitSoon(page);
    await waitForRequest(10000);
    assert.deepEqual(received, ['POST /form']);
  });
});

describe('screenshots of the example page at 1280×800', () => {
  let record;
  before(async () => {
    record = await open('day1', { width: 1280, height: 800 });
  });
  after(async () => {
    await record.page.close();
  });
  const shoot = async () => {
    const png = Buffer.from(await record.page.screenshot({ type: 'png' }));
    const image = decodePng(png);
    assert.deepEqual([image.width, image.height], [1280, 800]);
    return { png, image, ...colourCounts(image, graphColours, 6) };
  };
  // The mean column of the replay's marker, the one red on the page.
  // The mean column of the replay's marker: the red inside the graph (the text's cursor beside
  // it is red too).
  const markerColumn = async (image) => {
    const box = await record.page.$eval('.graph svg', (g) => {
      const b = g.getBoundingClientRect();
      return { left: b.left, top: b.top, right: b.right, bottom: b.bottom };
    });
    let sum = 0;
    let count = 0;
    for (let i = 0; i < image.pixels.length; i += image.channels) {
      const x = (i / image.channels) % image.width;
      const y = Math.floor(i / image.channels / image.width);
      const [r, g, b] = image.pixels.subarray(i, i + 3);
      if (r > 180 && g < 60 && b < 60 && x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) {
        sum += x;
        ++count;
      }
    }
    assert.ok(count > 100, `the marker has ${count} pixels`);
    return sum / count;
  };

  test('the page as it opens shows the graph in its colours and is not blank', async () => {
    const { entryCount } = pages.day1.facts;
    await seek(record.page, Math.floor(entryCount / 2));
    const { png, image, counts, white, distinct, total } = await shoot();
    if (process.env.TYPVUE_SCREENSHOT) fs.writeFileSync(process.env.TYPVUE_SCREENSHOT, png);
    // The day's pauses are wide bands; the two lines are two pixels wide across the plot, which
    // takes half the page's width beside the replay, the text length over the typed line where
    // both are one.
    assert.ok(counts.pause > 2000, `pause bands: ${counts.pause} pixels`);
    assert.ok(counts.typed > 120, `typed characters line: ${counts.typed} pixels`);
    assert.ok(counts.length > 120, `text length line: ${counts.length} pixels`);
    assert.ok(white < total * 0.97, `${white} of ${total} pixels are white`);
    assert.ok(distinct > 50, `only ${distinct} colours`);
    // The marker moves right as the replay goes on.
    const middle = await markerColumn(image);
    await seek(record.page, 0);
    const start = await markerColumn((await shoot()).image);
    await seek(record.page, entryCount);
    const end = await markerColumn((await shoot()).image);
    assert.ok(start < middle - 100 && middle < end - 100, `the marker at ${start}, ${middle}, ${end}`);
    assert.deepEqual(record.errors, []);
  });
});
