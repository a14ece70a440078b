// The TV page and the dashboard in a real Chromium, driven by the C++ test beside it (test_Browser.cpp),
// which runs the program and the simulated hall. Commands come one per line on stdin; answers are one
// JSON line each on stdout.
//   ready            after /tv shows the hall
//   latency SEQ      the calls after SEQ: when each showed on /tv against the time the program raised it
//   turns SEQ        the calls after SEQ as they took their turns in the large spot
//   shown SEQ        every call after SEQ that /tv showed as new, with how often
//   check DIR        axe-core on /tv and /, and screenshots into DIR
//   quit
import puppeteer from 'puppeteer-core';
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const base = process.argv[2];
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

function say(obj) {
  process.stdout.write(JSON.stringify(obj) + '\n');
}

// Records, without touching the page's own code, when each call appears in the list as new and which
// call holds the large spot.
function observe() {
  window.__shown = [];
  window.__turns = [];
  const start = () => {
    const list = document.getElementById('calls');
    const now = document.querySelector('.now');
    new MutationObserver((records) => {
      const t = Date.now();
      for (const r of records)
        for (const n of r.addedNodes)
          if (n.nodeType === 1 && n.classList.contains('fresh')) window.__shown.push({ seq: Number(n.dataset.seq), t });
    }).observe(list, { childList: true });
    new MutationObserver(() => {
      const seq = Number(now.dataset.seq || 0);
      const last = window.__turns[window.__turns.length - 1];
      if (seq && (!last || last.seq !== seq)) window.__turns.push({ seq, t: Date.now(), fresh: now.classList.contains('fresh') });
    }).observe(now, { attributes: true, attributeFilter: ['data-seq', 'class'] });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
}

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-gpu', '--font-render-hinting=none'],
});
const tv = await browser.newPage();
await tv.setViewport({ width: 1920, height: 1080 });
const problems = [];
// Script errors only: the network errors of forced disconnects and restarts are part of the test.
tv.on('pageerror', (e) => problems.push(String(e)));
await tv.evaluateOnNewDocument(observe);
await tv.goto(base + '/tv', { waitUntil: 'load' });
try {
  await tv.waitForFunction(() => document.getElementById('waiting').children.length > 0, { timeout: 15000 });
  say({ ready: true });
} catch (e) {
  say({ ready: false, problems, text: await tv.evaluate(() => document.body.innerText) });
}

async function events(since) {
  const out = [];
  let seq = since;
  for (;;) {
    const r = await fetch(base + '/api/v1/events?since=' + seq);
    if (!r.ok) return { error: r.status, events: out };
    const body = await r.json();
    out.push(...body.events);
    if (!body.more || !body.events.length) return { events: out };
    seq = body.events[body.events.length - 1].seq;
  }
}

function stats(values) {
  const s = [...values].sort((a, b) => a - b);
  const at = (p) => s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
  return { count: s.length, p50: at(50), p95: at(95), max: s[s.length - 1] };
}

async function runAxe(page) {
  // Evaluated through the debugging protocol: the page's own policy forbids inline scripts, rightly.
  await page.evaluate(axeSource);
  const result = await page.evaluate(async () => await window.axe.run(document));
  return result.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length, help: v.help }));
}

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
  const [command, arg] = line.trim().split(/\s+/);
  try {
    if (command === 'latency') {
      const since = Number(arg);
      const { events: list, error } = await events(since);
      const calls = list.filter((e) => e.type === 'call');
      const shown = await tv.evaluate(() => window.__shown);
      const firstShown = new Map();
      for (const s of shown) if (!firstShown.has(s.seq)) firstShown.set(s.seq, s.t);
      const delays = [];
      const missing = [];
      for (const c of calls) {
        if (!firstShown.has(c.seq)) missing.push(c.seq);
        else delays.push(firstShown.get(c.seq) - Date.parse(c.at));
      }
      say({ error, calls: calls.length, missing, ...stats(delays) });
    } else if (command === 'turns') {
      const since = Number(arg);
      const turns = (await tv.evaluate(() => window.__turns)).filter((t) => t.seq > since);
      say({ turns });
    } else if (command === 'shown') {
      const since = Number(arg);
      const counts = {};
      for (const s of await tv.evaluate(() => window.__shown)) if (s.seq > since) counts[s.seq] = (counts[s.seq] || 0) + 1;
      say({ counts, problems });
    } else if (command === 'check') {
      const dir = arg;
      const result = { tv: await runAxe(tv) };
      result.page = await tv.evaluate(() => ({
        guide: document.getElementById('guide-box').hidden
          ? null
          : [...document.querySelectorAll('#guide span')].map((s) => ({ text: s.textContent, colour: s.className })),
        waiting: [...document.querySelectorAll('#waiting li')].map((li) => li.textContent),
      }));
      await tv.screenshot({ path: dir + '/tv-1920x1080.png' });
      await tv.setViewport({ width: 1366, height: 768 });
      await new Promise((r) => setTimeout(r, 300));
      await tv.screenshot({ path: dir + '/tv-1366x768.png' });
      await tv.setViewport({ width: 1920, height: 1080 });
      const dash = await browser.newPage();
      await dash.setViewport({ width: 1366, height: 900 });
      await dash.goto(base + '/', { waitUntil: 'load' });
      await dash.waitForFunction(() => document.querySelector('#counters tbody').children.length > 0, { timeout: 10000 });
      await new Promise((r) => setTimeout(r, 500));
      result.dashboard = await runAxe(dash);
      await dash.screenshot({ path: dir + '/dashboard.png', fullPage: true });
      await dash.close();
      say(result);
    } else if (command === 'quit') {
      break;
    }
  } catch (e) {
    say({ error: String(e) });
  }
}
await browser.close();
process.exit(0);
