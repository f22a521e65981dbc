// What the browser tests share: the system's Chromium, found as the tests are told and started
// headless with a profile of its own, and CSV read as the program writes it.
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// TYPVUE_CHROMIUM names the browser (a path, or a name looked up on PATH); chromium by default.
export function findChromium() {
  const named = process.env.TYPVUE_CHROMIUM || 'chromium';
  if (named.includes('/')) return named;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', named);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return '/usr/bin/chromium';
}

// RFC 4180 rows, a quoted field holding commas, quotes and line breaks: the header's names and
// one record a row by those names.
export function parseCsvTable(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        ++i;
      } else if (c === '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c === '"') {
      quoted = true;
    } else if (c === ',') {
      row.push(field);
      field = '';
    } else if (c === '\n' || c === '\r') {
      if (c === '\r' && text[i + 1] === '\n') ++i;
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
    } else {
      field += c;
    }
  }
  if (field !== '' || row.length > 0) {
    row.push(field);
    rows.push(row);
  }
  const [header, ...body] = rows;
  return { header, records: body.map((cells) => Object.fromEntries(header.map((name, i) => [name, cells[i]]))) };
}

// Chromium, headless, with its profile in a new folder below `work` and nothing of its own
// reaching the network.
export function launchChromium(work) {
  return puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      // Chromium refuses to start as root without it; users are not root.
      ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
    ],
  });
}
