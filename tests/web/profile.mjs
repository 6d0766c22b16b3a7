// Where the page's start spends its main thread (tools/web-profile runs this; it is not a test): a
// first visit on Lighthouse's phone held sideways, with the CPU slowed as given, traced by chromium
// from the navigation until a few seconds after the title; then the main thread's tasks of 50 ms or
// more (10 ms unthrottled), in order, each with what the browser did in it (its own trace events:
// a frame's commit, a timer) and the functions that ran longest in it (self time, or --inclusive;
// the WebAssembly's functions named from the build's symbol map), and the blocking time they add
// up to (each task's time past 50 ms, as Lighthouse counts it). SKERROW_TRACE_MORE=cat,cat adds
// chromium trace categories (gpu, cc) to a trace kept with --trace.
//   tools/web-profile [--slowdown 14] [--multiplier 14] [--after 3] [--top 6] [--inclusive] [--trace FILE] [--from-trace FILE]
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.js';
import { serve } from './serve.mjs';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const build = process.env.SKERROW_WEB_BUILD || join(root, 'build-web');
const site = join(build, 'site');
const argv = process.argv.slice(2);
const option = (name, dflt) => (argv.includes('--' + name) ? argv[argv.indexOf('--' + name) + 1] : dflt);
const slowdown = Number(option('slowdown', 14));
const after = Number(option('after', 3));
const top = Number(option('top', 6));
// Lighthouse's default (simulated) throttling traces the page at full speed, drops the tasks under
// 10 ms and stretches the rest by its multiplier: with --slowdown 1 the tasks of 10 ms or more are
// listed, and the blocking time those would come to at --multiplier is printed beside.
const multiplier = Number(option('multiplier', 14));
const longest = slowdown === 1 ? 10 : 50;
const traceFile = option('trace', null);
const fromTrace = option('from-trace', null); // read a trace kept with --trace instead of a new run
if (!existsSync(join(site, 'index.html'))) {
  console.error(`web-profile: no ${site}/index.html (./run web builds it)`);
  process.exit(1);
}

// The WebAssembly's function names by index (emcc --emit-symbol-map: "index:name" a line).
const symbols = new Map();
const mapFile = join(build, 'skerrow.js.symbols');
if (existsSync(mapFile))
  for (const line of readFileSync(mapFile, 'utf8').split('\n')) {
    const at = line.indexOf(':');
    if (at > 0) symbols.set(Number(line.slice(0, at)), line.slice(at + 1));
  }
// A symbol map's name as C++ spells it ("\\28" is "("), without its parameters.
const shortName = (name) => {
  const plain = name.replace(/\\([0-9a-f]{2})/g, (_, h) => String.fromCharCode(parseInt(h, 16)));
  const args = plain.indexOf('(', plain.startsWith('(') ? 1 : 0);
  return args > 0 ? plain.slice(0, args) : plain;
};
const nameOf = (frame) => {
  const wasm = /^(?:\$func|wasm-function\[)(\d+)\]?$/.exec(frame.functionName);
  if (wasm) return shortName(symbols.get(Number(wasm[1])) || frame.functionName);
  const file = frame.url ? frame.url.slice(frame.url.lastIndexOf('/') + 1) : '';
  return (frame.functionName || '(anonymous)') + (file ? ` (${file})` : '');
};

// A first visit traced from the navigation until `after` seconds past the title.
async function traced() {
  const server = await serve(site, { log: [] });
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launch();
  const ctx = await browser.createBrowserContext();
  const page = await ctx.newPage();
  await page.emulate({
    viewport: { width: 823, height: 412, deviceScaleFactor: 1.75, isMobile: true, hasTouch: true, isLandscape: true },
    userAgent: 'Mozilla/5.0 (Linux; Android 11; moto g power (2022)) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36',
  });
  const client = await page.createCDPSession();
  await client.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
  await page.tracing.start({
    categories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute',
      'disabled-by-default-v8.cpu_profiler', 'blink.user_timing', ...(process.env.SKERROW_TRACE_MORE || '').split(',').filter(Boolean)],
  });
  await page.goto(base, { waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => performance.getEntriesByName('skerrow-title').length > 0, { timeout: 300000, polling: 100 });
  await new Promise((r) => setTimeout(r, after * 1000));
  const text = Buffer.from(await page.tracing.stop()).toString('utf8');
  if (traceFile) writeFileSync(traceFile, text);
  await browser.close();
  server.close();
  return JSON.parse(text);
}

const trace = fromTrace ? JSON.parse(readFileSync(fromTrace, 'utf8')) : await traced();
const events = trace.traceEvents;
// The page's main thread: the one that marked the title.
const titleMark = events.find((e) => e.name === 'skerrow-title');
if (!titleMark) {
  console.error('web-profile: the trace has no title mark');
  process.exit(1);
}
const main = { pid: titleMark.pid, tid: titleMark.tid };
const onMain = (e) => e.pid === main.pid && e.tid === main.tid;
const navStart = events.filter((e) => onMain(e) && e.name === 'navigationStart').map((e) => e.ts).sort((a, b) => a - b)[0]
  ?? Math.min(...events.filter(onMain).map((e) => e.ts).filter((t) => t > 0));
const tasks = events.filter((e) => onMain(e) && e.name === 'RunTask' && e.ph === 'X' && e.dur >= longest * 1000)
  .sort((a, b) => a.ts - b.ts);

// The sampled stacks: the profile's nodes and its samples' times, from the chunks of the main
// thread's profile.
const nodes = new Map();
const samples = [];
const ofMain = (e) => e.pid === main.pid && profileIds.has(e.id);
const profileIds = new Set(events.filter((e) => e.name === 'Profile' && onMain(e)).map((e) => e.id));
let t = 0;
for (const e of events.filter((x) => x.name === 'Profile' && ofMain(x))) t = e.args.data.startTime;
for (const e of events.filter((x) => x.name === 'ProfileChunk' && ofMain(x))) {
  const data = e.args.data;
  for (const n of data.cpuProfile?.nodes || []) nodes.set(n.id, n);
  const ids = data.cpuProfile?.samples || [];
  const deltas = data.timeDeltas || [];
  for (let i = 0; i < ids.length; ++i) {
    t += deltas[i] || 0;
    samples.push([t, ids[i]]);
  }
}
samples.sort((a, b) => a[0] - b[0]);
// A task's functions by their own time (self), or with --inclusive by the time they were anywhere
// on the stack (less those on nearly every sample, the task's callers).
const inclusive = argv.includes('--inclusive');
const selfIn = (task) => {
  const by = new Map();
  let n = 0;
  for (const [ts, id] of samples) {
    if (ts < task.ts || ts > task.ts + task.dur) continue;
    const node = nodes.get(id);
    if (!node || nameOf(node.callFrame) === '(idle)') continue;
    const names = new Set();
    for (let at = node; at; at = inclusive ? nodes.get(at.parent) : null) names.add(nameOf(at.callFrame));
    for (const name of names) by.set(name, (by.get(name) || 0) + 1);
    ++n;
  }
  const list = [...by.entries()].filter(([, k]) => !inclusive || k < 0.9 * n);
  return { n, by: list.sort((a, b) => b[1] - a[1]) };
};

// What the browser itself did in a task (its trace events inside it of 3 ms or more: the frame's
// commit to the compositor, a timer's or an animation frame's script), longest first.
const mainSpans = events.filter((e) => onMain(e) && e.ph === 'X' && e.name !== 'RunTask' && e.dur >= 3000);
const browserIn = (task) => {
  const by = new Map();
  for (const e of mainSpans)
    if (e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur) by.set(e.name, (by.get(e.name) || 0) + e.dur);
  return [...by.entries()].sort((a, b) => b[1] - a[1]).slice(0, 3).map(([name, d]) => `${name} ${ms(d)}`).join(', ');
};
const ms = (us) => Math.round(us / 1000);
let blocking = 0, simulated = 0;
console.log(`The page's main-thread tasks of ${longest} ms or more, ${slowdown}x slowdown, until ${after} s after the title ` +
  `(title at ${ms(titleMark.ts - navStart)} ms):`);
for (const task of tasks) {
  blocking += Math.max(0, task.dur - 50000);
  simulated += Math.max(0, (task.dur * multiplier) / 1000 - 50);
  const { n, by } = selfIn(task);
  const share = by.slice(0, top).map(([name, k]) => `${name} ${Math.round((100 * k) / n)}%`).join(', ');
  console.log(`  ${String(ms(task.dur)).padStart(5)} ms at ${String(ms(task.ts - navStart)).padStart(6)} ms  [${browserIn(task)}] ${share}`);
}
console.log(`blocking time (each task past 50 ms): ${ms(blocking)} ms in ${tasks.length} tasks` +
  (slowdown === 1 ? `; these tasks at ${multiplier}x: ${Math.round(simulated)} ms` : ''));
