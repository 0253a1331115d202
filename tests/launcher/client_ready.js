'use strict';
// Connects to the main program's DevTools port, waits until its page has
// called clientReady and has been handed the launch's files, and prints what
// the page saw as one JSON line: {"ready": ..., "openedFiles": [...]}; or
// {"functions": false} when the program answers no application function
// yet (a build without them).
//
//   node client_ready.js PORT [TIMEOUT_MS]
//
// Used by the launcher's end-to-end tests (launcher_e2e.py), which start the
// program through the launcher and so cannot use the host's harness.

const http = require('http');
const path = require('path');
const puppeteer = require(path.join(__dirname, '..', 'e2e', 'node_modules', 'puppeteer-core'));

const [port, timeoutText] = process.argv.slice(2);
const deadline = Date.now() + Number(timeoutText || 60000);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function getJson(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (response) => {
      let body = '';
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => {
        try { resolve(JSON.parse(body)); } catch (e) { reject(e); }
      });
    }).on('error', reject);
  });
}

async function main() {
  let version = null;
  while (!version) {
    if (Date.now() > deadline) throw new Error('the DevTools port did not open');
    try { version = await getJson(`http://127.0.0.1:${port}/json/version`); } catch (e) { await sleep(100); }
  }
  const browser = await puppeteer.connect({ browserWSEndpoint: version.webSocketDebuggerUrl, defaultViewport: null });
  try {
    let page = null;
    while (!page) {
      if (Date.now() > deadline) throw new Error('no page of the program');
      page = (await browser.pages()).find((p) => p.url().startsWith('client://')) || null;
      if (!page) await sleep(100);
    }
    const left = () => ({ timeout: Math.max(deadline - Date.now(), 1), polling: 50 });
    await page.waitForFunction(() => document.readyState === 'complete', left());
    if (await page.evaluate(() => zan.version()) === undefined) {
      process.stdout.write(JSON.stringify({ functions: false }) + '\n');
      return;
    }
    await page.waitForFunction(() => window.clientReadyAnswer === true && window.openedFiles.length > 0, left());
    const seen = await page.evaluate(() => ({ ready: window.clientReadyAnswer, openedFiles: window.openedFiles }));
    process.stdout.write(JSON.stringify(seen) + '\n');
  } finally {
    browser.disconnect();
  }
}

main().catch((error) => {
  process.stderr.write(`${error.message}\n`);
  process.exit(1);
});
