'use strict';
// Reaches a running program's page over its DevTools port with
// puppeteer-core: the end-to-end harness and the launcher's end-to-end tests
// (which start the program through the launcher) both use it.

const http = require('http');
const puppeteer = require('puppeteer-core');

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

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits for the DevTools port 127.0.0.1:port to open, connects to it and
// waits for a page whose address starts with urlPrefix, all before deadline
// (a Date.now() time). ended(), asked while the port is still closed, gives a
// text when the program has ended (the port will never open then), else
// null. Resolves with { browser, page }, the caller disconnecting browser;
// on failure nothing stays connected.
async function connectToPage(port, urlPrefix, deadline, ended = () => null) {
  let version = null;
  // The port opens some time after the start; there is nothing to wait on
  // but the port itself.
  while (!version) {
    const end = ended();
    if (end) throw new Error(end);
    if (Date.now() > deadline) throw new Error('the DevTools port did not open');
    try { version = await getJson(`http://127.0.0.1:${port}/json/version`); } catch (e) { await sleep(100); }
  }
  const browser = await puppeteer.connect({ browserWSEndpoint: version.webSocketDebuggerUrl, defaultViewport: null });
  try {
    const target = await browser.waitForTarget((t) => t.type() === 'page' && t.url().startsWith(urlPrefix),
                                               { timeout: Math.max(1, deadline - Date.now()) })
      .catch(() => { throw new Error(`no page at ${urlPrefix}`); });
    return { browser, page: await target.page() };
  } catch (error) {
    browser.disconnect();
    throw error;
  }
}

module.exports = { connectToPage, sleep };
