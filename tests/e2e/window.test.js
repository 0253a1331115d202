'use strict';
// End-to-end tests of the main window: on a real display (Xvfb) with the
// user's mouse (xdotool), dragging inside the page, files dropped on the
// window from another program and what the desktop sees of the window; and
// the page printed, read back from the PDF file it was printed to.

const test = require('node:test');
const assert = require('node:assert');
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { startDisplay, xdotool } = require('./display');
const { openPage, waitForPage, tempDir, buildDir, kPatience } = require('./harness');

// Presses the left button at from, moves the mouse to to in small steps, as
// a hand does, and lets go there.
function dragWithMouse(display, from, to) {
  const steps = 12;
  const args = ['mousemove', '--sync', String(from.x), String(from.y), 'mousedown', '1'];
  for (let i = 1; i <= steps; ++i) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
    const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
    args.push('sleep', '0.05', 'mousemove', String(x), String(y));
  }
  args.push('sleep', '0.2', 'mouseup', '1');
  xdotool(display, args);
}

// The program's window on the display.
function openWindow(t, display, options = {}) {
  return openPage(t, { ...options, env: { QT_QPA_PLATFORM: 'xcb', DISPLAY: display, ...(options.env || {}) } });
}

// The centre of the page's element of the id on the screen.
async function screenPoint(page, id) {
  return page.evaluate((i) => {
    const box = document.getElementById(i).getBoundingClientRect();
    return { x: Math.round(window.screenX + box.left + box.width / 2), y: Math.round(window.screenY + box.top + box.height / 2) };
  }, id);
}

// Another program to drag from (zan_drag_source), with data args; resolves
// once its window is shown. Its output tells what each drop did.
async function startDragSource(t, display, args) {
  const source = spawn(path.join(buildDir, 'host', 'zan_drag_source'), args, {
    env: { ...process.env, DISPLAY: display, QT_QPA_PLATFORM: 'xcb' }, stdio: ['ignore', 'pipe', 'pipe'] });
  t.after(() => source.kill('SIGTERM'));
  const output = { text: '', errors: '' };
  source.stdout.on('data', (chunk) => { output.text += chunk; });
  source.stderr.on('data', (chunk) => { output.errors += chunk; });
  await waitFor(() => output.text.includes('ready'), () => `the drag source to show its window:\n${output.errors}`);
  return output;
}

// Polls check until it holds; what() says what for, when it never does.
async function waitFor(check, what) {
  const deadline = Date.now() + kPatience;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`waited in vain for ${what()}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const kSourcePoint = { x: 60, y: 60 };

test('drags inside the page stay the page\'s; files dropped from another program reach the page\'s callback', async (t) => {
  const display = await startDisplay(t);
  const run = await openWindow(t, display);
  const { page } = run;
  // A picture to drag and a place to drop it, and a record of every drag
  // event the page sees.
  await page.evaluate(() => {
    window.seen = [];
    const from = Object.assign(document.createElement('div'), { id: 'dragFrom', draggable: true, textContent: 'drag me' });
    const to = Object.assign(document.createElement('div'), { id: 'dropOn', textContent: 'drop here' });
    for (const box of [from, to]) box.style.cssText = 'display:inline-block;width:160px;height:100px;margin:20px;background:#ccd';
    from.addEventListener('dragstart', (event) => event.dataTransfer.setData('text/plain', 'moved in the page'));
    to.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('dragenter', () => window.seen.push('dragenter'));
    to.addEventListener('drop', (event) => {
      event.preventDefault();
      window.seen.push(`drop ${event.dataTransfer.getData('text/plain')} files ${event.dataTransfer.files.length}`);
    });
    document.body.prepend(from, to);
  });
  const from = await screenPoint(page, 'dragFrom');
  const to = await screenPoint(page, 'dropOn');

  dragWithMouse(display, from, to);
  await waitForPage(page, () => window.seen.some((s) => s.startsWith('drop')));
  assert.deepStrictEqual(await page.evaluate(() => window.seen.filter((s) => s.startsWith('drop'))),
                         ['drop moved in the page files 0']);

  // Files from a file manager: the window takes them and hands them to the
  // page's callback, never to the page as a drop.
  const dir = tempDir(t, 'zan-e2e-drop-');
  const files = ['a.vro', 'b c.vro', 'd.img'].map((name) => path.join(dir, name));
  for (const file of files) fs.writeFileSync(file, '');
  await page.evaluate(() => { window.seen = []; window.openedFiles.length = 0; });
  const fileSource = await startDragSource(t, display, ['--files', ...files]);
  dragWithMouse(display, kSourcePoint, to);
  await waitForPage(page, () => window.openedFiles.length > 0);
  await waitFor(() => fileSource.text.includes('dropped'), () => 'the end of the drag');
  assert.deepStrictEqual(await page.evaluate(() => [window.openedFiles, window.seen]), [[files.join('\n')], []]);

  // Text from another program is refused: nothing reaches the page.
  const textSource = await startDragSource(t, display, ['--text', 'from elsewhere']);
  dragWithMouse(display, kSourcePoint, to);
  await waitFor(() => textSource.text.includes('dropped'), () => 'the end of the drag');
  assert.match(textSource.text, /dropped 0/);
  assert.deepStrictEqual(await page.evaluate(() => [window.openedFiles.length, window.seen]), [1, []]);
});

// The icons of an X window's _NET_WM_ICON: [{ width, height, pixels }],
// pixels as 0xAARRGGBB numbers row by row.
function windowIcons(display, id) {
  const text = execFileSync('xprop', ['-id', id, '-notype', '-f', '_NET_WM_ICON', '32c', '=$0+', '_NET_WM_ICON'],
                            { env: { ...process.env, DISPLAY: display }, encoding: 'utf8', maxBuffer: 64 << 20 });
  const numbers = (text.split('=')[1] || '').split(',').map((n) => Number(n.trim())).filter((n) => !Number.isNaN(n));
  const icons = [];
  for (let at = 0; at + 2 <= numbers.length;) {
    const [width, height] = numbers.slice(at, at + 2);
    icons.push({ width, height, pixels: numbers.slice(at + 2, at + 2 + width * height) });
    at += 2 + width * height;
  }
  return icons;
}

test('the window shows the program\'s icon, and the desktop knows the program by its entry', async (t) => {
  const display = await startDisplay(t);
  const run = await openWindow(t, display);
  const id = xdotool(display, ['search', '--onlyvisible', '--name', '^Zan Carvester$']).trim().split('\n')[0];
  const icons = windowIcons(display, id);
  assert.deepStrictEqual(icons.map((i) => i.width), [16, 24, 32, 48, 64, 128, 256]);
  // The mark: a transparent corner, the white "Z" across the middle, the
  // tile's blue around it.
  const big = icons[icons.length - 1];
  const at = (x, y) => big.pixels[y * 256 + x] >>> 0;
  assert.strictEqual(at(0, 0) >>> 24, 0);
  assert.strictEqual(at(128, 128), 0xFFFFFFFF);
  const tile = at(40, 128);
  assert.strictEqual(tile >>> 24, 0xFF);
  assert.ok((tile & 0xFF) > ((tile >>> 16) & 0xFF), `blue above red in ${tile.toString(16)}`);

  // The entry that the taskbar's progress names, there for the user since
  // the program started, tied to the window by its class.
  const entry = fs.readFileSync(path.join(run.dataDir, 'applications', 'zan_carvester.desktop'), 'utf8');
  const windowClass = execFileSync('xprop', ['-id', id, 'WM_CLASS'], { env: { ...process.env, DISPLAY: display },
                                                                       encoding: 'utf8' });
  assert.match(windowClass, /= "Zan_Carvester", "Zan Carvester"/);
  assert.match(entry, /\nStartupWMClass=Zan Carvester\n/);
  assert.match(entry, new RegExp(`\\nExec=${path.join(run.programDir, 'Zan_Carvester')}\\n`));
  const icon = entry.match(/\nIcon=(.*)\n/)[1];
  const png = fs.readFileSync(icon);
  assert.deepStrictEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [256, 256]);
});

// The words of a PDF file with their boxes, page by page, as pdftotext
// reads them: [{ width, height, words: [{ text, xMin, yMin, xMax, yMax }] }].
function pdfWords(file) {
  const xhtml = execFileSync('pdftotext', ['-bbox', file, '-'], { encoding: 'utf8' });
  return xhtml.split('<page ').slice(1).map((page) => ({
    width: Number(page.match(/width="([\d.]+)"/)[1]),
    height: Number(page.match(/height="([\d.]+)"/)[1]),
    words: [...page.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)]
      .map((m) => ({ xMin: Number(m[1]), yMin: Number(m[2]), xMax: Number(m[3]), yMax: Number(m[4]), text: m[5] })),
  }));
}

test('window.print() prints the page with its title, URL and page numbers around each page', async (t) => {
  const dir = tempDir(t, 'zan-e2e-print-');
  const pdf = path.join(dir, 'printed.pdf');
  const answers = path.join(dir, 'answers');
  fs.writeFileSync(answers, `${pdf}\n`);
  const run = await openPage(t, { env: { ZAN_DIALOG_ANSWERS: answers } });
  const { page } = run;
  // A few pages.
  await page.evaluate(() => {
    document.title = 'Printed page';
    for (let i = 0; i < 100; ++i) document.body.append(Object.assign(document.createElement('p'), { textContent: `line ${i}` }));
    window.print();
  });
  const count = Number((await run.waitForLog(/Printed: (\d+) of \1 pages to /)).match(/Printed: (\d+)/)[1]);
  assert.match(run.log(), /Dialog: files, mode 2, name "Printed page\.pdf"/);
  assert.ok(count >= 2, `${count} pages`);
  // Kept beside the screenshots, for a person to look at.
  fs.mkdirSync(path.join(buildDir, 'e2e-shots'), { recursive: true });
  fs.copyFileSync(pdf, path.join(buildDir, 'e2e-shots', 'printed.pdf'));

  const pages = pdfWords(pdf);
  assert.strictEqual(pages.length, count);
  const mm = 72 / 25.4;
  pages.forEach(({ width, height, words }, i) => {
    const find = (text) => words.find((w) => w.text === text) || assert.fail(`no "${text}" on page ${i + 1}`);
    const title = find('Printed');
    const url = find('client://zan_carvester/ui/index.htm');
    const number = find(String(i + 1));
    // In the top margin: the title at the left, the URL at the right.
    assert.ok(title.yMax < 12 * mm && url.yMax < 12 * mm, `header of page ${i + 1} in the top margin`);
    assert.ok(title.xMin < width / 4 && url.xMax > (width * 3) / 4, `header of page ${i + 1} at the sides`);
    // In the bottom margin, in the middle.
    const footer = words.filter((w) => w.yMin > height - 12 * mm).map((w) => w.text).join(' ');
    assert.strictEqual(footer, `Page ${i + 1} of ${count}`);
    assert.ok(Math.abs((find('Page').xMin + words.find((w) => w.text === String(count) && w.yMin > number.yMin - 1).xMax) / 2 -
                       width / 2) < 5 * mm, `footer of page ${i + 1} in the middle`);
  });
});
