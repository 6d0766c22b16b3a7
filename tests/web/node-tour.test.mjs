// The desktop program built for WebAssembly and run by node (-sNODERAWFS) plays the headless tour
// exactly as the native program does: the same trace, line for line, as tests/golden/tour.jsonl,
// and as build/skerrow's run of the same script when a native build is there. And it keeps its
// games in the data folder's history as the native program does.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const buildWeb = resolve(process.env.SKERROW_WEB_BUILD || join(root, 'build-web'));
const script = join(root, 'tests/web/tour.script');

function tour(command, prefixArgs) {
  const dir = mkdtempSync(join(tmpdir(), 'skerrow-tour-'));
  try {
    execFileSync(command, [...prefixArgs, '--headless', '--no-java', '--data-dir', join(dir, 'data'),
      '--trace', join(dir, 'trace.jsonl'), '--autoplay', '--script', script], { cwd: dir, stdio: 'pipe' });
    return readFileSync(join(dir, 'trace.jsonl'), 'utf8');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function assertSameLines(got, want, what) {
  const a = got.split('\n'), b = want.split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); ++i)
    assert.equal(a[i], b[i], `${what}: first difference at line ${i + 1}`);
}

const web = () => tour(process.execPath, ['--no-experimental-fetch', join(buildWeb, 'skerrow-node.js')]);

test('the WebAssembly tour traces as the recorded one', () => {
  assertSameLines(web(), readFileSync(join(root, 'tests/golden/tour.jsonl'), 'utf8'), 'wasm vs golden');
});

const native = join(root, 'build/skerrow');
test('the WebAssembly tour traces as the native program', { skip: !existsSync(native) && 'no build/skerrow' }, () => {
  assertSameLines(web(), tour(native, []), 'wasm vs native');
});

// The games a data folder's history holds, as --scores --json lists them (the run's own clock and
// the row's id aside).
function keptGames(command, prefixArgs, runArgs) {
  const dir = mkdtempSync(join(tmpdir(), 'skerrow-kept-'));
  const env = { ...process.env, HOME: dir, XDG_DATA_HOME: join(dir, 'share'), TMPDIR: dir, LANG: 'C.UTF-8' };
  delete env.DISPLAY;
  try {
    const data = join(dir, 'data');
    const run = (args) => execFileSync(command, [...prefixArgs, ...args], { cwd: dir, env, stdio: 'pipe' }).toString();
    const stderr = [];
    for (const args of runArgs) {
      const r = spawnSync(command, [...prefixArgs, '--headless', '--no-java', '--data-dir', data, ...args], { cwd: dir, env });
      assert.equal(r.status, 0, `${command} ${args.join(' ')}: ${r.stderr}`);
      stderr.push(r.stderr.toString());
    }
    assert.doesNotMatch(stderr.join(''), /not kept/, 'a game was not kept');
    const levels = JSON.parse(run(['--data-dir', data, '--scores', '--json'])).levels;
    return levels.flatMap((l) => l.games.map(({ id, started, ...g }) => ({ level: l.level, ...g })));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Level 1 left alone crashes within seconds; level 2 twice, the second game kept beside the first.
const games = [['--level', '1', '--seconds', '12'], ['--level', '2', '--seconds', '12'], ['--level', '2', '--seconds', '12']];
const node = [process.execPath, ['--no-experimental-fetch', join(buildWeb, 'skerrow-node.js')]];

test('the WebAssembly program keeps its finished games in the history', () => {
  const kept = keptGames(...node, games);
  assert.deepEqual(kept.map((g) => g.level), [1, 2, 2], JSON.stringify(kept));
});

test('the WebAssembly program keeps the same history as the native program', { skip: !existsSync(native) && 'no build/skerrow' }, () => {
  assert.deepEqual(keptGames(...node, games), keptGames(native, [], games));
});
