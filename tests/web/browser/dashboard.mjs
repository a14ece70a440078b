// The dashboard in a real Chromium, driven by the C++ test beside it (test_Browser.cpp), which runs the
// program and the simulated hall. Commands come one per line on stdin; answers are one JSON line each on
// stdout.
//   open URL LANGS   a fresh page whose browser prefers LANGS (comma separated), once the hall shows
//   office URL LANGS the head office's page, likewise, once its figures show
//   show             what the page shows: language, headings, counters, units, events
//   switch LANG      presses the language switch, then as show
//   reload           the page loaded again, then as show
//   fit W H FILE     the page at W x H: each table's width against its box, and a screenshot into FILE
//   events FILE      a screenshot of the events card into FILE
//   axe              axe-core's violations on the page
//   quit
import puppeteer from 'puppeteer-core';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

function say(obj) {
  process.stdout.write(JSON.stringify(obj) + '\n');
}

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--font-render-hinting=none'],
});
let context = null;
let page = null;
const problems = [];

async function open(url, languages, ready = () => document.querySelector('#counters tbody').children.length > 0) {
  if (context) await context.close();
  // A context of its own: nothing the last page kept (the language chosen) carries over.
  context = await browser.createBrowserContext();
  page = await context.newPage();
  page.on('pageerror', (e) => problems.push(String(e)));
  await page.setViewport({ width: 1366, height: 768 });
  // The languages the browser's user set, as the page reads them.
  await page.evaluateOnNewDocument((list) => {
    Object.defineProperty(navigator, 'languages', { get: () => list });
    Object.defineProperty(navigator, 'language', { get: () => list[0] });
  }, languages);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(ready, { timeout: 15000 });
}

async function show() {
  return await page.evaluate(() => {
    const texts = (selector) => [...document.querySelectorAll(selector)].map((e) => e.textContent);
    return {
      lang: document.documentElement.lang,
      title: document.title,
      heading: document.querySelector('h1').textContent,
      headers: texts('#counters th, #branches th'),
      range: texts('#range'),
      office: texts('#silent li, #all-shipping, #clocks, #hours td'),
      levelHeaders: texts('#levels th'),
      counters: [...document.querySelectorAll('#counters tbody tr, #branches tbody tr')].map((r) => [...r.cells].map((c) => c.textContent)),
      units: [...document.querySelectorAll('#units li')].map((li) => ({ text: li.textContent, red: getComputedStyle(li).color === 'rgb(138, 20, 16)' })),
      events: texts('#events li'),
      pressed: [...document.querySelectorAll('[data-lang]')].filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.dataset.lang),
    };
  });
}

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const [command, ...args] = line.trim().split(/\s+/);
  try {
    if (command === 'open') {
      await open(args[0], args[1].split(','));
      await page.waitForFunction(() => document.querySelector('#levels table, #levels p:not([data-text])'), { timeout: 15000 });
      say({ ...(await show()), problems });
    } else if (command === 'office') {
      await open(args[0], args[1].split(','), () => document.querySelector('#branches tbody').children.length > 0);
      say({ ...(await show()), problems });
    } else if (command === 'show') {
      say({ ...(await show()), problems });
    } else if (command === 'switch') {
      await page.click('[data-lang="' + args[0] + '"]');
      await new Promise((r) => setTimeout(r, 100));
      say({ ...(await show()), problems });
    } else if (command === 'reload') {
      await page.reload({ waitUntil: 'load' });
      await page.waitForFunction(() => document.querySelector('#counters tbody').children.length > 0, { timeout: 15000 });
      say({ ...(await show()), problems });
    } else if (command === 'fit') {
      await page.setViewport({ width: Number(args[0]), height: Number(args[1]) });
      await new Promise((r) => setTimeout(r, 300));
      const fit = await page.evaluate(() => ({
        tables: [...document.querySelectorAll('table')].map((t) => {
          const box = t.parentElement;
          const card = t.closest('section').getBoundingClientRect();
          return {
            id: t.id,
            scrollWidth: t.scrollWidth,
            boxWidth: box.clientWidth,
            cardLeft: Math.round(card.left),
            cardRight: Math.round(card.right),
          };
        }),
        pageWidth: document.documentElement.scrollWidth,
        viewWidth: window.innerWidth,
        // The cards' columns, to see that the width of the screen is used.
        columns: getComputedStyle(document.querySelector('main')).gridTemplateColumns.split(' ').length,
      }));
      await page.screenshot({ path: args[2] });
      say(fit);
    } else if (command === 'events') {
      const card = await page.$('section.events');
      await card.screenshot({ path: args[0] });
      say({ done: true });
    } else if (command === 'axe') {
      // Evaluated through the debugging protocol: the page's own policy forbids inline scripts, rightly.
      await page.evaluate(axeSource);
      const result = await page.evaluate(async () => await window.axe.run(document));
      say({ violations: result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length, help: v.help })) });
    } else if (command === 'quit') {
      break;
    }
  } catch (e) {
    say({ error: String(e) });
  }
}
await browser.close();
process.exit(0);
