'use strict';
// Connects to the main program's DevTools port, waits until its page has
// called clientReady and has been handed the launch's files, and prints what
// the page saw as one JSON line: {"ready": ..., "openedFiles": [...]}.
//
//   node client_ready.js PORT [TIMEOUT_MS]
//
// Used by the launcher's end-to-end tests (launcher_e2e.py), which start the
// program through the launcher and so cannot use the host's harness.

const { connectToPage } = require('../e2e/devtools');

const [port, timeoutText] = process.argv.slice(2);
const deadline = Date.now() + Number(timeoutText || 60000);

async function main() {
  const { browser, page } = await connectToPage(port, 'client://', deadline);
  try {
    const left = () => ({ timeout: Math.max(deadline - Date.now(), 1), polling: 50 });
    await page.waitForFunction(() => document.readyState === 'complete', left());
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
