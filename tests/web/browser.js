// Starting the chromium on PATH for the browser tests and the measuring script.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

export function chromiumPath() {
  if (process.env.SKERROW_CHROMIUM) return process.env.SKERROW_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {}
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'skerrow-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--enable-unsafe-swiftshader', `--user-data-dir=${profile}`];
  // Chromium refuses to start as root with its sandbox; players are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // headless: false only stops puppeteer adding its own headless flag; ours is in args.
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: false, args });
  browser.on('disconnected', () => {
    // Chromium may still be writing its profile as it goes: a left-over folder is only litter.
    try { rmSync(profile, { recursive: true, force: true, maxRetries: 5 }); } catch {}
  });
  return browser;
}
