// (temporary) smoke run of the page
import { chromium } from 'playwright-core';
import { createServer } from 'node:http';
import { readFileSync, existsSync, statSync } from 'node:fs';
import { join, normalize, extname } from 'node:path';
const webRoot = '/work/wt-page/web';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.svg': 'image/svg+xml', '.mjs': 'text/javascript' };
const server = createServer((req, res) => {
  const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const file = normalize(join(webRoot, path.endsWith('/') ? path + 'index.html' : path));
  if (!existsSync(file) || !statSync(file).isFile()) { res.writeHead(404).end(); return; }
  res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }); res.end(readFileSync(file));
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--autoplay-policy=no-user-gesture-required', '--disable-gpu'] });
const scheme = process.argv[3] ?? 'light';
const context = await browser.newContext({ viewport: process.argv[4] === 'phone' ? { width: 390, height: 844 } : { width: 1366, height: 900 }, colorScheme: scheme });
const page = await context.newPage();
page.on('pageerror', (e) => console.log('PAGEERROR', e.message));
page.on('console', (m) => console.log('CONSOLE', m.text()));
await page.goto(origin + '/');
await page.waitForSelector('body[data-ready="true"]');
await page.setInputFiles('#files', process.argv[2].split(','));
await page.waitForTimeout(800);
await page.screenshot({ path: `/tmp/shots/after-drop-${scheme}${process.argv[4] ?? ''}.png` });
const first = page.locator('#songs .play:not([disabled])').first();
await first.click();
await page.waitForFunction(() => Number(document.getElementById('player').dataset.played) > 44100, null, { timeout: 15000 });
console.log(JSON.stringify(await page.$eval('#player', (p) => ({ ...p.dataset }))));
await page.screenshot({ path: `/tmp/shots/playing-${scheme}${process.argv[4] ?? ''}.png` });
await page.screenshot({ path: `/tmp/shots/full-${scheme}${process.argv[4] ?? ''}.png`, fullPage: true });
await browser.close(); server.close();
