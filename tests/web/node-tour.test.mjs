// The desktop program built for WebAssembly and run by node (-sNODERAWFS) plays the headless tour
// exactly as the native program does: the same trace, line for line, as tests/golden/tour.jsonl,
// and as build/skerrow's run of the same script when a native build is there.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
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
