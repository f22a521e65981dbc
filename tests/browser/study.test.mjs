// typvue-stats --html DIR over a study, opened from file:// in the system's Chromium: the
// index's table is the study's --sessions table, each row's link opens that log's page and its
// figures are the log's --json figures, every column sorts the rows, the filter keeps the rows
// whose file name holds its words, and at a phone's width nothing is wider than the screen.
//
//   node --test tests/browser/study.test.mjs
//
// TYPVUE_STATS and TYPVUE_MAKELOG name the built programs (default build/ of this checkout),
// TYPVUE_CHROMIUM the browser (default chromium on PATH), TYPVUE_STUDY_LOGS the study's size
// (default 200), and TYPVUE_SCREENSHOT_STUDY, when set, a file to keep the index's screenshot
// in (doc/study-index.png is one).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { launchChromium, parseCsvTable } from './support.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const statsProgram = process.env.TYPVUE_STATS || path.join(repo, 'build/typvue-stats');
const makelogProgram = process.env.TYPVUE_MAKELOG || path.join(repo, 'build/typvue_makelog');
const studyLogs = Number(process.env.TYPVUE_STUDY_LOGS || 200);

function stats(args, cwd) {
  return execFileSync(statsProgram, args, { maxBuffer: 1 << 30, cwd });
}

// The value at a --json figure's dot-separated path.
function at(json, figurePath) {
  return figurePath.split('.').reduce((object, name) => (object == null ? undefined : object[name]), json);
}

let work;
let browser;
let index; // the index's file:// URL
let sessions; // the --sessions table: header and records
const jsonOf = new Map(); // each log's --json object, by its file as the study found it

before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'typvue-study-'));
  execFileSync(makelogProgram, ['--study', 'study', '--logs', String(studyLogs), '--seed', '5'], { cwd: work, stdio: 'ignore' });
  stats(['--html', 'pages', '--no-progress', 'study'], work);
  index = pathToFileURL(path.join(work, 'pages/index.html')).href;
  sessions = parseCsvTable(stats(['--sessions', '--no-progress', 'study'], work).toString('utf8'));
  for (const line of stats(['--json', '--no-progress', 'study'], work).toString('utf8').split('\n')) {
    if (line === '') continue;
    const json = JSON.parse(line);
    jsonOf.set(json.file, json);
  }
  browser = await launchChromium(work);
});

after(async () => {
  await browser?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

// A tab on the index, every request but a file:// document refused and counted, every
// console error and uncaught exception kept.
async function open({ width = 1280, height = 800 } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  const record = { requests: [], errors: [], page };
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().startsWith('file://') && request.resourceType() === 'document' && request.isNavigationRequest()) {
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
  await page.goto(index, { waitUntil: 'load' });
  return record;
}

// The table's columns and, for each row in its order, its cells' values: the exact one in a
// cell's title where it has one, else its text; a dash or nothing is null.
async function tableOf(page) {
  return page.evaluate(() => {
    const table = document.getElementById('sessions');
    const columns = Array.from(table.tHead.rows[0].cells, (cell) => cell.dataset.column);
    const rows = Array.from(table.tBodies[0].rows)
      .filter((row) => !row.hidden)
      .map((row) =>
        Array.from(row.cells, (cell) => {
          const value = cell.title || cell.textContent;
          return value === '\u2013' || value === '' ? null : value;
        }),
      );
    const links = Array.from(table.tBodies[0].rows, (row) => row.cells[0].querySelector('a')?.href ?? null);
    return { columns, rows, links };
  });
}

describe(`the index of a study of ${studyLogs} logs`, () => {
  let record;
  before(async () => {
    record = await open();
  });
  after(async () => {
    await record.page.close();
  });

  test('opens from file:// without a console error or any other request', async () => {
    assert.deepEqual(record.requests, []);
    assert.deepEqual(record.errors, []);
    assert.equal(await record.page.title(), `Study of ${studyLogs} logs: study`);
  });

  test("its table is the study's --sessions table, a row a log in the study's order", async () => {
    const { columns, rows } = await tableOf(record.page);
    assert.deepEqual(columns, sessions.header);
    assert.equal(rows.length, studyLogs);
    rows.forEach((cells, i) => {
      const expected = sessions.records[i];
      columns.forEach((column, c) => {
        const csv = expected[column];
        const shown = cells[c];
        if (csv === '') {
          assert.equal(shown, null, `${expected.file} ${column}`);
        } else if (column === 'file' || column === 'creator' || column === 'readError' || Number.isNaN(Number(csv))) {
          assert.equal(shown, csv.replace(/^'/, ''), `${expected.file} ${column}`);
        } else {
          assert.equal(Number(shown), Number(csv), `${expected.file} ${column}`);
        }
      });
    });
  });

  test("the totals add up the table's columns", async () => {
    const totals = await record.page.$$eval('#totals tr[data-column]', (rows) =>
      rows.map((row) => [row.dataset.column, Number(row.cells[1].title)]),
    );
    assert.ok(totals.length >= 20);
    for (const [column, total] of totals) {
      const sum = sessions.records.reduce((s, r) => s + (r[column] === '' ? 0 : Number(r[column])), 0);
      assert.ok(Math.abs(total - sum) <= 1e-6 * Math.max(1, Math.abs(sum)), `${column}: ${total} against ${sum}`);
    }
  });

  test('each histogram counts every session that has the figure', async () => {
    const plots = await record.page.$$eval('#plots svg', (svgs) =>
      svgs.map((svg) => ({
        figure: svg.dataset.figure,
        counted: Array.from(svg.querySelectorAll('rect'), (r) => Number(r.dataset.count)).reduce((a, b) => a + b, 0),
      })),
    );
    assert.equal(plots.length, 10);
    for (const { figure, counted } of plots) {
      const values = [...jsonOf.values()].map((json) => at(json, figure)).filter((v) => typeof v === 'number');
      assert.equal(counted, values.length, figure);
    }
  });

  test('sorting by each column orders the rows, up and then down', async () => {
    const { page } = record;
    const { columns } = await tableOf(page);
    const numericColumn = columns.map((column) =>
      sessions.records.every((r) => r[column] === '' || !Number.isNaN(Number(r[column]))) && column !== 'file',
    );
    // Each header's button pressed twice, and after each press the column's cells in the rows'
    // new order.
    const pressed = await page.evaluate(() => {
      const table = document.getElementById('sessions');
      const buttons = table.querySelectorAll('thead button');
      const seen = [];
      for (let i = 0; i < buttons.length; ++i) {
        for (let twice = 0; twice < 2; ++twice) {
          buttons[i].click();
          seen.push({
            sort: table.tHead.rows[0].cells[i].getAttribute('aria-sort'),
            values: Array.from(table.tBodies[0].rows, (row) => {
              const value = row.cells[i].title || row.cells[i].textContent;
              return value === '\u2013' || value === '' ? null : value;
            }),
          });
        }
      }
      return seen;
    });
    assert.equal(pressed.length, 2 * columns.length);
    for (let c = 0; c < columns.length; ++c) {
      for (const [d, direction] of ['ascending', 'descending'].entries()) {
        const { sort, values } = pressed[2 * c + d];
        assert.equal(sort, direction, columns[c]);
        const present = values.filter((v) => v !== null);
        assert.deepEqual(values.slice(present.length), Array(values.length - present.length).fill(null), `${columns[c]}: empty cells last`);
        for (let i = 1; i < present.length; ++i) {
          const a = numericColumn[c] ? Number(present[i - 1]) : present[i - 1];
          const b = numericColumn[c] ? Number(present[i]) : present[i];
          assert.ok(direction === 'ascending' ? a <= b : a >= b, `${columns[c]} ${direction}: ${present[i - 1]} then ${present[i]}`);
        }
        assert.equal(values.length, studyLogs, columns[c]);
      }
    }
  });

  test('the filter keeps the rows whose file name holds its words', async () => {
    const { page } = record;
    for (const words of ['CLASS-01', 'drafts', 'w0001', 'no such log']) {
      await page.evaluate((value) => {
        const filter = document.getElementById('filter');
        filter.value = value;
        filter.dispatchEvent(new Event('input'));
      }, words);
      const { rows } = await tableOf(page);
      const expected = sessions.records.filter((r) => r.file.toLowerCase().includes(words.toLowerCase())).map((r) => r.file);
      assert.deepEqual(rows.map((cells) => cells[0]).sort(), expected.sort(), words);
      assert.equal(await page.$eval('#shown', (e) => e.textContent), String(expected.length), words);
    }
  });

  test("every row's link opens its log's page, whose figures are the log's --json figures", async () => {
    await record.page.reload({ waitUntil: 'load' });
    const { links, rows } = await tableOf(record.page);
    assert.equal(links.length, studyLogs);
    // Four tabs take the rows in turn.
    const errors = [];
    const tabs = await Promise.all([0, 1, 2, 3].map(() => browser.newPage()));
    await Promise.all(
      tabs.map(async (tab, t) => {
        tab.on('pageerror', (error) => errors.push(error.message));
        for (let i = t; i < links.length; i += tabs.length) {
          const file = rows[i][0];
          const json = jsonOf.get(file);
          assert.ok(links[i] && json, `row ${i} (${file}) links to a page of a log of the study`);
          await tab.goto(links[i], { waitUntil: 'domcontentloaded' });
          const page = await tab.evaluate(() => ({
            title: document.title,
            figures: Array.from(document.querySelectorAll('[data-figure][data-json]'), (e) => [e.dataset.figure, e.dataset.json]),
          }));
          assert.equal(page.title, file);
          assert.ok(page.figures.length > 50, `${file}: ${page.figures.length} figures`);
          for (const [figure, value] of page.figures) {
            assert.deepEqual(JSON.parse(value), at(json, figure) ?? null, `${file} ${figure}`);
          }
        }
        await tab.close();
      }),
    );
    assert.deepEqual(errors, []);
  });
});

describe("the index at a phone's 390×844", () => {
  test('scrolls only up and down: the wide table scrolls inside its own box', async () => {
    const record = await open({ width: 390, height: 844 });
    const overflow = await record.page.evaluate(() => {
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
    await record.page.close();
  });
});

if (process.env.TYPVUE_SCREENSHOT_STUDY) {
  describe('the screenshot of the index at 1280×1200', () => {
    test('is kept', async () => {
      const record = await open({ width: 1280, height: 1200 });
      fs.writeFileSync(process.env.TYPVUE_SCREENSHOT_STUDY, Buffer.from(await record.page.screenshot({ type: 'png' })));
      await record.page.close();
    });
  });
}
