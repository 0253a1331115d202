'use strict';
// End-to-end test of the memory that exports take: the real program, asked
// by its page for animated GIFs of a sprite whose two frames of 8000 x 8000
// pixels (256 MB each once drawn; gif_frames.py) are listed in turn. The
// GIF is written frame by frame as each is drawn, so the program's peak
// resident size (VmHWM, read from /proc, processMemory.js) stays the same
// whatever the number of frames listed; each GIF is checked frame by frame
// with gifsicle and Pillow (check_gif_frames.py).

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const path = require('path');
const { openPage, waitForPage, tempDir } = require('./harness');
const { watchMemory, inMB } = require('./processMemory');

const PYTHON = '/usr/bin/python3';
const GB = 1 << 30;
// The program's own process stays below this while it writes the GIF.
const kExportLimit = 1.5 * GB;
// A run that passes this is killed at once.
const kStopAt = 3 * GB;
const kSide = 8000;
const kDelayMs = 100;

// The archive of gif_frames.py, made once for every test.
let fixture = null;
function archiveOf(t) {
  if (!fixture) {
    const dir = tempDir(t, 'zan-e2e-exports-');
    execFileSync(PYTHON, [path.join(__dirname, 'gif_frames.py'), dir, String(kSide)]);
    fixture = path.join(dir, 'frames.vro');
  }
  return fixture;
}
test.after(() => { fixture = null; });

// Writes the GIF of the frames listed (0 and 1 in turn, count of them) in a
// program of its own and gives the program's memory figures and the file.
async function exportGif(t, count) {
  const archive = archiveOf(t);
  const out = tempDir(t, 'zan-e2e-exports-out-');
  const order = Array.from({ length: count }, (_, i) => i % 2).join(',');
  const run = await openPage(t);
  const { page } = run;
  assert.strictEqual(await page.evaluate((key) => zan.zanka_ParseFile(key), archive), 1);
  const memory = watchMemory(run, kStopAt);
  const started = Date.now();
  await page.evaluate((key, frames, folder, delay) => {
    window.finished = null;
    zan.zanka_ExtractGIF(key, 'sprite/two.img', frames, folder, '', delay, 0x00FF00FF,
      (operation, status) => {
        if (status & 0x20000000) window.finished = status & 0xFFFF;
        return 0;
      });
  }, archive, order, out, kDelayMs);
  let code = null;
  try {
    await waitForPage(page, () => window.finished !== null, null, 280000);
    code = await page.evaluate(() => window.finished);
  } catch (error) {
    if (!memory.killed()) throw error;  // else the page went with the program
  }
  const figures = memory.stop();
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`GIF of ${count} frames of ${kSide} x ${kSide}: program from ${inMB(figures.programStart)} to a peak ` +
              `of ${inMB(figures.programPeak)} (${inMB(figures.treePeak)} with the browser's processes), ${seconds} s`);
  assert.strictEqual(figures.killed, false, `the program passed ${inMB(kStopAt)}`);
  assert.strictEqual(code, 0);
  return { ...figures, gif: path.join(out, '0.gif'), order };
}

function checkGif({ gif, order }) {
  try {
    execFileSync(PYTHON, [path.join(__dirname, 'check_gif_frames.py'), gif, String(kSide), order, String(kDelayMs / 10)],
                 { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    assert.fail(`check_gif_frames.py: ${error.stdout}${error.stderr}`);
  }
}

test('an animated GIF of large frames holds one frame at a time, whatever the number of frames', async (t) => {
  const few = await exportGif(t, 2);
  checkGif(few);
  const many = await exportGif(t, 16);
  checkGif(many);
  for (const figures of [few, many]) {
    assert.ok(figures.programPeak < kExportLimit, `the program's process reached ${inMB(figures.programPeak)}`);
  }
  // Fourteen more frames of 256 MB each cost no more than a frame's share.
  assert.ok(many.programPeak < few.programPeak + 256 * (1 << 20),
            `${inMB(few.programPeak)} for 2 frames, ${inMB(many.programPeak)} for 16`);
});
