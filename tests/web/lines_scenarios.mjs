// The collector's page over every line in headless Chromium, run by lines_test.sh against a
// kalmir collect --http it started, with a service of the line "дача" on the simulated unit
// whose control FIFO KALMIR_UNIT_CTL names.
import assert from 'node:assert/strict';
import {writeFileSync} from 'node:fs';
import {after, before, test} from 'node:test';
import {chromium} from 'playwright-core';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run lines_test.sh`);
  return value;
};
const base = env('KALMIR_URL');
const unitCtl = env('KALMIR_UNIT_CTL');
// Every wait gives up: a guard against hanging, not a timing assertion.
const kWait = 20000;
const kCode = '_d0_b4_d0_b0_d1_87_d0_b0';

let browser;
before(async () => {
  browser = await chromium.launch({executablePath: env('CHROMIUM'), timeout: kWait});
});
after(async () => {
  await browser?.close();
});

test('a new call shows on the page of all lines with its line, without a reload',
     {timeout: 120000}, async () => {
       const context = await browser.newContext({locale: 'ru-RU'});
       context.setDefaultTimeout(kWait);
       const page = await context.newPage();
       const problems = [];
       page.on('pageerror', (error) => problems.push(error.message));
       await page.goto(`${base}/`);
       assert.equal(await page.textContent('h1'), 'Звонки всех линий');
       await page.waitForSelector(`table#calls tr[data-line="${kCode}"] >> text=4951111`);
       await page.evaluate(() => (window.kalmirNotReloaded = true));
       // The stream is open before the call comes.
       await page.waitForFunction(
           () => document.getElementById('live-state')?.textContent.includes('сами'));
       writeFileSync(unitCtl, 'add 4952222 1 2 1 11 30\n');
       const row = await page.waitForSelector(
           `table#calls tbody tr:first-child[data-line="${kCode}"] >> text=4952222`);
       const cells = await row.$$eval(
           'xpath=ancestor::tr/td', (tds) => tds.map((td) => td.textContent));
       assert.equal(cells[1], 'дача', `the row's line: ${cells}`);
       assert.equal(cells[2], '4952222');
       const heads = await page.$$eval('table#calls thead th', (ths) => ths.map((th) => th.textContent));
       assert.equal(heads[1], 'Линия');
       assert.equal(await page.evaluate(() => window.kalmirNotReloaded), true, 'the page was reloaded');
       assert.deepEqual(problems, []);
       await context.close();
     });
