// The scenarios of the web page in headless Chromium, run by web_test.sh against a kalmir serve
// it started; node's own test runner reports them. KALMIR_WEB_PHASE says which service runs:
// "open" first (no http_user: the pages read without a login, the screenshot, escaping, a
// call missed while the service restarts, nothing writes), then "login" (http_user set: the
// login, book edits and their conflicts, cross-origin writes). The pages, a live call, the
// phone's width, dark mode, the keyboard and the names of controls are tried in both. The rest
// of the environment names the service's address, the binary, the data folder, the unit's
// control FIFO, the service's PID file and a tmux socket for the terminal program (see
// web_test.sh).
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import {openSync, readFileSync, writeFileSync} from 'node:fs';
import {after, before, test} from 'node:test';
import {chromium} from 'playwright-core';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run web_test.sh`);
  return value;
};
const phase = env('KALMIR_WEB_PHASE');
const base = env('KALMIR_URL');
const kalmir = env('KALMIR_BIN');
const data = env('KALMIR_DATA');
const unitCtl = env('KALMIR_UNIT_CTL');
const tmuxSocket = env('KALMIR_TMUX_SOCKET');
const user = env('KALMIR_WEB_USER');
const password = env('KALMIR_WEB_PASSWORD');
const shots = env('KALMIR_WEB_SHOTS');
const servePid = env('KALMIR_SERVE_PID');

// Scenarios that wait for a part of the page not yet in this tree: name (or a phase) -> the
// reason printed.
const pending = {};

// Every wait gives up: a guard against hanging, not a timing assertion.
const kWait = 20000;
const kTitle = 'Звонки — KALMIR';
const kPhone = {
  width: 360,
  height: 740
};
const kDesktop = {
  width: 1280,
  height: 800
};
// The pages a person reaches, each read at a phone's width and walked with Tab.
const kPages = ['/', '/?q=Мама', '/number/4951111', '/book', '/book/new', '/stats', '/status'];

let browser;
let loggedIn;  // the storage state of a login through the form

before(async () => {
  browser = await chromium.launch({executablePath: env('CHROMIUM'), timeout: kWait});
  if (phase === 'login' && !pending.login) loggedIn = await logIn();
});
after(async () => {
  await browser?.close();
});

function scenario(name, body) {
  test(name, {timeout: 120000}, async (t) => {
    const reason = pending[phase] ?? pending[name];
    if (reason) return t.skip(reason);
    await body(t);
  });
}

async function newPage(options = {}) {
  const context = await browser.newContext(
      {viewport: kDesktop, locale: 'ru-RU', timezoneId: 'Europe/Moscow', ...options});
  context.setDefaultTimeout(kWait);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`script error: ${error.message}`));
  page.on('dialog', (dialog) => {
    problems.push(`dialog: ${dialog.message()}`);
    dialog.dismiss().catch(() => {});
  });
  page.problems = problems;
  return page;
}
async function closePage(page) {
  assert.deepEqual(page.problems, [], `the page at ${page.url()} had problems`);
  await page.context().close();
}

// Logs in through the login form and gives the session for other contexts.
async function logIn() {
  const page = await newPage();
  await page.goto(`${base}/login`);
  await page.fill('input[name="user"]', user);
  await page.fill('input[name="password"]', password);
  await Promise.all([
    page.waitForURL((url) => url.pathname !== '/login'),
    page.press('input[name="password"]', 'Enter')
  ]);
  const state = await page.context().storageState();
  await closePage(page);
  return state;
}
const session = () => newPage({storageState: loggedIn});

// The API as a script reaches it: HTTP Basic, the page's own Origin on writes.
const basic = 'Basic ' + Buffer.from(`${user}:${password}`).toString('base64');
async function api(path, options = {}) {
  const headers = {...(options.headers ?? {})};
  if (phase === 'login' && options.auth !== false) headers.authorization = basic;
  if (options.method && options.method !== 'GET') headers.origin ??= base;
  return fetch(
      base + path,
      {method: options.method ?? 'GET', headers, body: options.body, redirect: 'manual'});
}
async function bookEtag() {
  const response = await api('/api/book');
  assert.equal(response.status, 200, 'GET /api/book');
  const etag = response.headers.get('etag');
  assert.ok(etag, 'the phone book comes with an ETag');
  return etag;
}
const exportBook = () =>
    execFileSync(kalmir, ['export', 'book', '--dir', data], {encoding: 'utf8'});
const unit = (command) => writeFileSync(unitCtl, command + '\n');
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Gone, or a zombie its parent has not reaped yet.
function ended(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ').at(-1).startsWith('Z');
  } catch {
    return true;
  }
}
async function until(what, condition) {
  for (let i = 0; i < kWait / 100; i++) {
    if (await condition()) return;
    await pause(100);
  }
  assert.fail(`${what}: never`);
}

// The calls table as rows of cell texts, newest first as the page shows them.
async function callRows(page) {
  await page.waitForSelector('table#calls tr[data-record]');
  return page.$$eval(
      'table#calls tr[data-record]',
      (rows) => rows.map((row) => ({
                           record: Number(row.dataset.record),
                           cells: [...row.cells].map((cell) => cell.textContent.trim()),
                         })),
  );
}
const column = {
  no: 0,
  number: 1,
  category: 2,
  date: 3,
  time: 4,
  name: 5
};

// The terminal program in tmux on a socket of the test's own (web_test.sh removes it).
const tmux = (...args) => execFileSync('tmux', ['-L', tmuxSocket, ...args], {encoding: 'utf8'});
async function screenShows(text, what) {
  for (let i = 0; i < 300; i++) {
    if (tmux('capture-pane', '-p', '-t', 'web').includes(text)) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(
      `${what}: the terminal never showed '${text}':\n${tmux('capture-pane', '-p', '-t', 'web')}`);
}

if (phase === 'login') {
  scenario('with http_user the page asks for a login and the API answers 401', async () => {
    const page = await newPage();
    await page.goto(`${base}/`);
    await page.waitForSelector('form input[name="user"]');
    assert.equal(await page.locator('input[name="password"]').getAttribute('type'), 'password');
    assert.equal(await page.locator('table#calls').count(), 0, 'calls shown before the login');
    await closePage(page);

    for (const path of ['/api/calls', '/api/book', '/api/status', '/api/stats']) {
      const response = await api(path, {auth: false});
      assert.equal(response.status, 401, `GET ${path} without a login`);
      assert.equal(
          typeof (await response.json()).error, 'string',
          `the 401 of ${path} is JSON with an error`);
    }
    const wrong = await api('/api/calls', {
      auth: false,
      headers: {authorization: 'Basic ' + Buffer.from(`${user}:not-it`).toString('base64')}
    });
    assert.equal(wrong.status, 401, 'a wrong password');
    assert.equal((await api('/api/calls')).status, 200, 'HTTP Basic for scripts');
  });

  scenario('a wrong password keeps the login form and shows no calls', async () => {
    const page = await newPage();
    await page.goto(`${base}/login`);
    await page.fill('input[name="user"]', user);
    await page.fill('input[name="password"]', 'not-it');
    await page.press('input[name="password"]', 'Enter');
    await page.waitForSelector('form input[name="password"]');
    assert.equal(await page.locator('table#calls').count(), 0);
    await closePage(page);
  });
}

scenario('the calls page shows the fixture\'s calls with names, newest first', async () => {
  const page = await session();
  await page.goto(`${base}/`);
  const rows = await callRows(page);
  // The fixture's calls, below those the open phase's scenarios added.
  assert.deepEqual(
      rows.slice(-10).map((row) => [row.cells[column.number], row.cells[column.name]]),
      [
        ['4953333', 'Сантехник Олег'],
        ['4991234', ''],
        ['4952222', 'Мама'],
        ['4951111', 'Иванов Пётр'],
        ['4955555', 'Поликлиника'],
        ['4954444', 'Школа №5'],
        ['4952222', 'Мама'],
        ['4990000', ''],
        ['4953333', 'Сантехник Олег'],
        ['4951111', 'Иванов Пётр'],
      ],
  );
  const newest = rows.at(-10).cells;
  assert.equal(newest[column.category], '1', 'the category of the fixture\'s newest call');
  assert.ok(
      newest[column.date].includes('02'),
      `the date of the fixture's newest call: ${newest[column.date]}`);
  assert.ok(
      newest[column.time].includes('19:08'),
      `the time of the fixture's newest call: ${newest[column.time]}`);
  assert.ok(
      rows.every((row, i) => i === 0 || row.record < rows[i - 1].record),
      'record numbers fall down the page');
  assert.match(await page.title(), /Звонки — KALMIR$/);
  const heads = await page.$$eval(
      'table#calls thead th, table#calls tr:first-child th',
      (cells) => cells.map((c) => c.textContent.trim()));
  assert.ok(heads.length >= 6, `the calls table has its column heads: ${heads}`);

  // A search by a part of a name, and by the digit mask with "-" for any digit.
  await page.goto(`${base}/?q=${encodeURIComponent('Мама')}`);
  assert.deepEqual(
      (await callRows(page)).map((row) => row.cells[column.number]), ['4952222', '4952222']);
  await page.goto(`${base}/?mask=${encodeURIComponent('499----')}`);
  assert.deepEqual(
      (await callRows(page)).map((row) => row.cells[column.number]), ['4991234', '4990000']);
  await closePage(page);
});

scenario('a caller\'s page lists every call from the number and its book entry', async () => {
  const page = await session();
  await page.goto(`${base}/number/4952222`);
  const rows = await callRows(page);
  assert.equal(rows.length, 2);
  assert.ok(rows.every((row) => row.cells[column.number] === '4952222'));
  assert.ok((await page.textContent('body')).includes('Мама'), 'the caller\'s book entry');
  await closePage(page);
});

scenario('the calls page at a phone\'s width, for the README', async (t) => {
  if (phase !== 'open') return t.skip('made once, from the fixture alone');
  const page = await newPage(
      {storageState: loggedIn, viewport: kPhone, deviceScaleFactor: 2, colorScheme: 'light'});
  await page.goto(`${base}/`);
  await callRows(page);
  const cut = await page.$$eval(
      'table#calls tr[data-record]',
      (rows) => rows.filter(
                        (row) => row.cells[5].getBoundingClientRect().right >
                            document.documentElement.clientWidth)
                    .map((row) => row.cells[5].textContent),
  );
  assert.deepEqual(cut, [], 'names beyond the right edge of the phone');
  await page.screenshot({path: `${shots}/calls-360.png`});
  await closePage(page);
});

scenario('at 360 pixels wide no page scrolls sideways', async () => {
  const page = await newPage({storageState: loggedIn, viewport: kPhone});
  const wide = [];
  for (const path of phase === 'login' ? [...kPages, '/login'] : kPages) {
    await page.goto(base + path);
    const {scroll, client, beyond, boxes} = await page.evaluate(() => {
      const client = document.documentElement.clientWidth;
      const over = [...document.querySelectorAll('body *')].filter(
          (el) => el.getBoundingClientRect().right > client + 0.5);
      // A box that scrolls sideways on its own hides the same part of a table as a page would.
      const boxes =
          [...document.querySelectorAll('body *')]
              .filter(
                  (el) => ['auto', 'scroll'].includes(getComputedStyle(el).overflowX) &&
                      el.scrollWidth > el.clientWidth + 1)
              .map((el) => `${el.outerHTML.slice(0, 60)} (${el.scrollWidth} in ${el.clientWidth})`);
      return {
        scroll: Math.max(document.documentElement.scrollWidth, document.body.scrollWidth),
        client,
        beyond: over.filter((el) => !over.includes(el.parentElement))
                    .map((el) => el.outerHTML.slice(0, 100)),
        boxes,
      };
    });
    if (scroll > client)
      wide.push(`${path} is ${scroll} pixels wide in a ${client}-pixel window; beyond it: ${
          beyond.join(' | ')}`);
    for (const box of boxes) wide.push(`${path} scrolls sideways in ${box}`);
  }
  assert.deepEqual(wide, []);
  await closePage(page);
});

scenario('Tab reaches every control, and the focus shows', async () => {
  const page = await session();
  for (const path of kPages) {
    await page.goto(base + path);
    const count = await page.evaluate(() => {
      const controls = [...document.querySelectorAll(
                            'a[href], button, input, select, textarea, summary, [tabindex]')]
                           .filter(
                               (el) => el.type !== 'hidden' && !el.disabled && el.tabIndex >= 0 &&
                                   el.getClientRects().length > 0 &&
                                   getComputedStyle(el).visibility !== 'hidden',
                           );
      controls.forEach((el, i) => (el.dataset.kalmirControl = String(i)));
      return controls.length;
    });
    assert.ok(count > 0, `${path} has controls`);
    const reached = new Set();
    // A date field takes a Tab for each of its parts.
    for (let i = 0; i < 3 * count + 5 && reached.size < count; i++) {
      await page.keyboard.press('Tab');
      const focus = await page.evaluate(() => {
        const el = document.activeElement;
        if (!el || el === document.body) return null;
        const style = getComputedStyle(el);
        // A date or time field shows the focus by highlighting the part being typed.
        const dated = ['date', 'time', 'datetime-local', 'month', 'week'].includes(el.type);
        const shows = dated ||
            (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) ||
            style.boxShadow !== 'none';
        return {index: el.dataset.kalmirControl, shows, what: el.outerHTML.slice(0, 80)};
      });
      if (!focus) continue;
      assert.ok(focus.shows, `${path}: the focus does not show on ${focus.what}`);
      if (focus.index !== undefined) reached.add(focus.index);
    }
    const missed = await page.$$eval(
        '[data-kalmir-control]',
        (els, seen) => els.filter((el) => !seen.includes(el.dataset.kalmirControl))
                           .map((el) => el.outerHTML.slice(0, 80)),
        [...reached]);
    assert.deepEqual(missed, [], `${path}: Tab never reached these controls`);
  }
  await closePage(page);
});

scenario('the page follows the system dark mode', async () => {
  const luminance = (css) => {
    const [r, g, b] = css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  };
  for (const [scheme, dark] of [['light', false], ['dark', true]]) {
    const page = await newPage({storageState: loggedIn, colorScheme: scheme});
    for (const path of ['/', '/book']) {
      await page.goto(base + path);
      const {background, text} = await page.evaluate(() => {
        const style = getComputedStyle(document.body);
        return {background: style.backgroundColor, text: style.color};
      });
      const [bg, fg] = [luminance(background), luminance(text)];
      assert.ok(
          dark ? bg < 0.25 && fg > 0.6 : bg > 0.75 && fg < 0.4,
          `${path} in the ${scheme} scheme: text ${text} on ${background}`);
    }
    await closePage(page);
  }
});

scenario('a screen reader finds a name for every control and table', async () => {
  const page = await session();
  const nameless = [];
  for (const path of kPages) {
    await page.goto(base + path);
    const found = await page.evaluate(() => {
      const shown = (el) => el.getClientRects().length > 0 || el.closest('.visually-hidden');
      const named = (el) => (el.getAttribute('aria-label') ?? '').trim() !== '' ||
          (el.getAttribute('aria-labelledby') ?? '')
              .split(/\s+/)
              .some((id) => id && document.getElementById(id)?.textContent.trim()) ||
          (el.getAttribute('title') ?? '').trim() !== '';
      const out = [];
      if (document.documentElement.lang !== 'ru')
        out.push(`<html lang="${document.documentElement.lang}">`);
      if (document.querySelectorAll('h1').length !== 1)
        out.push(`${document.querySelectorAll('h1').length} h1 headings`);
      for (const el of document.querySelectorAll('input, select, textarea')) {
        if (['hidden', 'submit', 'button', 'reset'].includes(el.type) || !shown(el)) continue;
        if (![...(el.labels ?? [])].some((l) => l.textContent.trim()) && !named(el))
          out.push(el.outerHTML.slice(0, 80));
      }
      for (const el of document.querySelectorAll('a[href], button, input[type="submit"]')) {
        if (!shown(el)) continue;
        const text = el.textContent.trim() || el.value || [
          ...el.querySelectorAll('img[alt], svg title')
        ].map((x) => x.alt ?? x.textContent).join('');
        if (!text && !named(el)) out.push(el.outerHTML.slice(0, 80));
      }
      for (const table of document.querySelectorAll('table')) {
        if (!table.caption?.textContent.trim() && !named(table))
          out.push(`a table without a caption: ${table.outerHTML.slice(0, 60)}`);
        if (!table.querySelector('th'))
          out.push(`a table without column heads: ${table.outerHTML.slice(0, 60)}`);
      }
      return out;
    });
    for (const what of found) nameless.push(`${path}: ${what}`);
  }
  assert.deepEqual(nameless, []);
  await closePage(page);
});

scenario(
    'a call announced by the unit appears without a reload, and the title of a tab in the background counts it',
    async () => {
      const page = await session();
      await page.goto(`${base}/`);
      const before = await callRows(page);
      await page.evaluate(() => (window.kalmirNotReloaded = true));
      // Live updates come over an event stream the script opens; give it a moment to connect
      // by waiting for the script to have loaded.
      await page.waitForFunction(() => document.readyState === 'complete');
      // A minute of each phase's own: the unit keeps every call, and one the same as the call
      // before it would be a different case.
      const minute = phase === 'open' ? 30 : 31;
      // The tab goes into the background, as a browser says when the user looks at another one.
      const background = (hidden) => page.evaluate((hidden) => {
        if (hidden) {
          Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});
          Object.defineProperty(
              document, 'visibilityState', {configurable: true, get: () => 'hidden'});
          document.hasFocus = () => false;
        } else {
          delete document.hidden;
          delete document.visibilityState;
          delete document.hasFocus;
        }
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
      await background(true);
      unit(`add 4955555 3 3 1 10 ${minute}`);
      await page.waitForFunction((newest) => {
        const row = document.querySelector('table#calls tr[data-record]');
        return row && Number(row.dataset.record) > newest;
      }, before[0].record);
      const rows = await callRows(page);
      assert.equal(rows[0].cells[column.number], '4955555');
      assert.equal(rows[0].cells[column.name], 'Поликлиника');
      assert.equal(rows[0].cells[column.category], '3');
      assert.ok(
          rows[0].cells[column.time].includes(`10:${minute}`),
          `the new call's time: ${rows[0].cells[column.time]}`);
      assert.deepEqual(
          rows.slice(1, before.length + 1).map((row) => row.record),
          before.map((row) => row.record).slice(0, rows.length - 1));
      assert.equal(
          await page.evaluate(() => window.kalmirNotReloaded), true, 'the page was reloaded');
      assert.equal(await page.title(), `(1) ${kTitle}`, 'the title counts the call not seen');
      await background(false);
      assert.equal(await page.title(), kTitle, 'the title once the tab is looked at again');
      await closePage(page);
    });

if (phase === 'login') {
  scenario(
      'a book entry added on the page is in kalmir export book and the terminal program\'s phone book window, open or not',
      async () => {
        const add = async (number, comment) => {
          const page = await session();
          await page.goto(`${base}/book/new`);
          await page.fill('input[name="number"]', number);
          await page.fill('input[name="comment"]', comment);
          await Promise.all(
              [page.waitForNavigation(), page.press('input[name="comment"]', 'Enter')]);
          await page.goto(`${base}/book`);
          const row = page.locator(`table#book tr[data-number="${number}"]`);
          assert.ok((await row.textContent()).includes(comment), `${number} in the book's list`);
          await closePage(page);
          assert.ok(
              exportBook().split(/\r?\n/).includes(`${number},${comment}`), 'kalmir export book');
        };
        await add('4957777', 'Кузнецова Анна');

        tmux(
            '-u', 'new-session', '-d', '-s', 'web', '-x', '80', '-y', '25',
            `cd '${data}' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm-256color '${
                kalmir}'; sleep 60`);
        try {
          await screenShows(
              'Звонки записывает служба kalmir serve', 'the terminal program beside the service');
          tmux('send-keys', '-t', 'web', 'Enter');
          tmux('send-keys', '-t', 'web', 'M-2');
          await screenShows('Записная книжка', 'Alt-2 brings the phone book');
          await screenShows('4957777', 'the number added on the page');
          await screenShows('Кузнецова Анна', 'the comment typed on the page');
          // The running program follows the file: an entry the page saves now shows up in it.
          await add('4958888', 'Соседка Вера');
          await screenShows('Соседка Вера', 'an entry the page saved while the program ran');
          tmux('send-keys', '-t', 'web', 'M-x');
        } finally {
          tmux('kill-server');
        }
      });

  scenario('a change saved meanwhile shows the conflict page with both versions', async () => {
    const page = await session();
    await page.goto(`${base}/book/edit?number=4957777`);
    assert.equal(await page.inputValue('input[name="comment"]'), 'Кузнецова Анна');
    assert.ok(await page.inputValue('input[name="etag"]'), 'the form carries the etag');

    // Someone else changes the same entry (the API as a script, with the book's ETag).
    const response = await api('/api/book/4957777', {
      method: 'PUT',
      headers: {'if-match': await bookEtag(), 'content-type': 'application/json'},
      body: JSON.stringify({comment: 'Кузнецова дача'}),
    });
    assert.ok(
        response.status === 200 || response.status === 204,
        `PUT with the current ETag: ${response.status}`);

    await page.fill('input[name="comment"]', 'Кузнецова работа');
    const [answer] = await Promise.all([
      page.waitForResponse((r) => r.request().method() === 'POST'),
      page.press('input[name="comment"]', 'Enter')
    ]);
    assert.equal(answer.status(), 409);
    await page.waitForSelector('h1#conflict');
    const text = await page.textContent('body');
    assert.ok(text.includes('Кузнецова дача'), 'the version on disk');
    assert.ok(text.includes('Кузнецова работа'), 'the version typed');
    assert.match(exportBook(), /^4957777,Кузнецова дача$/m);
    await closePage(page);

    const stale =
        await api('/api/book/4957777', {method: 'DELETE', headers: {'if-match': '"stale"'}});
    assert.equal(stale.status, 412, 'a DELETE with a stale ETag');
    const bare = await api('/api/book/4957777', {method: 'DELETE'});
    assert.equal(bare.status, 412, 'a DELETE without If-Match');
    assert.match(exportBook(), /^4957777,/m);
  });

  scenario('a cross-origin POST is refused, even with a valid login', async () => {
    const before = exportBook();
    const etag = await bookEtag();
    // A page of another origin posts a delete form, the browser sending HTTP Basic with it.
    const page = await newPage({extraHTTPHeaders: {authorization: basic}});
    await page.route(
        'http://other.test/**',
        (route) => route.fulfill({
          contentType: 'text/html; charset=utf-8',
          body: `<form method="post" action="${
              base}/book/delete"><input name="number" value="4951111"><input name="etag" value='${
              etag}'><button>x</button></form>`,
        }),
    );
    await page.goto('http://other.test/');
    const [answer] = await Promise.all(
        [page.waitForResponse((r) => r.url().startsWith(base)), page.click('button')]);
    assert.equal(answer.status(), 403, 'a delete form from another origin');
    await page.context().close();

    for (const [path, method, body] of [
             ['/api/book/4951111', 'DELETE', undefined],
             ['/api/book/4951111', 'PUT', JSON.stringify({comment: 'чужой'})],
             ['/api/fetch', 'POST', undefined],
    ]) {
      for (const origin of [{origin: 'http://other.test'}, {origin: 'null'}]) {
        const response = await api(path, {
          method,
          body,
          headers: {...origin, 'if-match': etag, 'content-type': 'application/json'}
        });
        assert.equal(response.status, 403, `${method} ${path} from ${origin.origin}`);
      }
    }
    const cookie = loggedIn.cookies.map((c) => `${c.name}=${c.value}`).join('; ');
    assert.ok(cookie, 'the login left a session cookie');
    const withCookie = await api('/api/book/4951111', {
      auth: false,
      method: 'DELETE',
      headers: {cookie, origin: 'http://other.test', 'if-match': etag}
    });
    assert.equal(withCookie.status, 403, 'a DELETE with the session cookie from another origin');
    assert.equal(exportBook(), before, 'the phone book changed');
  });
}

if (phase === 'open') {
  scenario('a comment "<script>" shows as text and runs no script', async () => {
    const comment = '<script>window.kalmirRan=1</script>';
    const csv = `${data}/script.csv`;
    writeFileSync(csv, `number,comment\n4956666,"${comment}"\n`);
    execFileSync(kalmir, ['import', 'book', '--dir', data, csv], {stdio: 'ignore'});
    unit('add 4956666 1 3 1 11 45');
    const page = await session();
    for (const path of ['/', '/book', '/number/4956666', '/book/edit?number=4956666']) {
      await page.goto(base + path);
      if (path === '/') await page.waitForSelector('table#calls tr[data-record] >> text=4956666');
      const shown = await page.evaluate(
          () => document.body.innerText +
              [...document.querySelectorAll('input')].map((i) => i.value).join('\n'));
      assert.ok(shown.includes(comment), `${path} shows the comment as text`);
      assert.equal(
          await page.evaluate(() => window.kalmirRan), undefined, `${path} ran the comment`);
      const scripts = await page.$$eval('script', (all) => all.map((s) => s.getAttribute('src')));
      assert.ok(
          scripts.every((src) => src === '/static/kalmir.js'),
          `${path} has scripts besides its own: ${scripts}`);
    }
    await closePage(page);
  });

  scenario(
      'a call missed while the service restarts comes to the open page when it reconnects',
      async () => {
        const page = await session();
        const resumes = [];
        page.on('request', async (request) => {
          if (new URL(request.url()).pathname === '/events')
            resumes.push((await request.allHeaders())['last-event-id']);
        });
        await page.goto(`${base}/`);
        await page.evaluate(() => (window.kalmirNotReloaded = true));
        // One call live first, so that the page's stream has an event id to resume after.
        unit('add 4954444 1 3 1 12 0');
        await page.waitForSelector('table#calls tr[data-record]:first-child >> text=4954444');

        const old = Number(readFileSync(servePid, 'utf8'));
        process.kill(old, 'SIGTERM');
        await until('the service ended', () => ended(old));
        unit('store 4953333 2 3 1 12 5');
        const log = openSync(`${data}/serve.log`, 'a');
        const serve = spawn(
            kalmir, ['serve', '--http', new URL(base).host],
            {cwd: data, stdio: ['ignore', 'ignore', log]});
        writeFileSync(servePid, String(serve.pid));
        serve.unref();

        await page.waitForSelector('table#calls tr[data-record]:first-child >> text=4953333');
        const rows = await callRows(page);
        assert.deepEqual(
            rows.slice(0, 2).map((row) => row.cells[column.number]), ['4953333', '4954444']);
        assert.equal(
            new Set(rows.map((row) => row.record)).size, rows.length, 'a call shown twice');
        assert.ok(
            resumes.includes(String(rows[1].record)),
            `the reconnect resumed after the live call (Last-Event-ID: ${resumes})`);
        assert.equal(
            await page.evaluate(() => window.kalmirNotReloaded), true, 'the page was reloaded');
        await closePage(page);
      });

  scenario('without http_user the page reads without a login and refuses every write', async () => {
    const page = await newPage();
    await page.goto(`${base}/`);
    assert.ok((await callRows(page)).length >= 10, 'the calls without a login');
    const before = exportBook();
    const etag = await bookEtag();
    const statuses = await page.evaluate(
        async ({etag}) => {
          const send = async (path, method, body) =>
              (await fetch(
                   path,
                   {method, body, headers: {'if-match': etag, 'content-type': 'application/json'}}))
                  .status;
          const form = new URLSearchParams({number: '4950000', comment: 'нельзя', etag});
          return {
            put: await send('/api/book/4950000', 'PUT', JSON.stringify({comment: 'нельзя'})),
            delete: await send('/api/book/4951111', 'DELETE'),
            fetch: await send('/api/fetch', 'POST'),
            save: (await fetch('/book/save', {method: 'POST', body: form})).status,
          };
        },
        {etag},
    );
    for (const [what, status] of Object.entries(statuses))
      assert.equal(status, 403, `${what} without http_user`);
    assert.equal(exportBook(), before, 'the phone book changed');
    await closePage(page);
  });
}
