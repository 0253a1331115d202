'use strict';
// End-to-end tests of frames that cannot be drawn, as a user meets them:
// the frames of a sprite whose frame data is damaged extracted as PNG
// pictures, the frames of several such sprites at once, an animated GIF of
// them, and a frame that needs more memory than the program sets aside for
// pictures. Each such frame is asked about with its reason, can be skipped
// (left out of a GIF) alone or with every other such frame at once, and the
// end message counts what was skipped; the other frames are written. In
// English and in Chinese. The real program, its page driven as a user would
// (uiSession.js); the archive comes from frames_fixtures.py.

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const {
  PYTHON, here, work, fixtures, startUi, openByDialog, selectEntry, selectEntries, extractAllFrames, outcome,
  messageBoxes, python, shots, stringTable,
} = require('./uiSession');

const framesDir = path.join(work, 'frames');
execFileSync(PYTHON, [path.join(here, 'frames_fixtures.py'), framesDir]);
const archive = path.join(framesDir, 'frames.vro');

// Buttons of the message box.
const YES = 6;
const NO = 7;
const CANCEL = 2;

// The files written under folder, relative, sorted.
function written(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { recursive: true }).filter((name) => fs.statSync(path.join(folder, name)).isFile())
    .map((name) => name.split(path.sep).join('/')).sort();
}

test('a damaged frame asks why and is skipped; every other frame is written', async (t) => {
  const en = await stringTable('en');
  const run = await startUi(t);
  const { page } = run;
  // The sample's damaged sprite: No skips the frame that cannot be drawn.
  await openByDialog(run, [path.join(fixtures, 'broken', 'frames.vro')]);
  await selectEntry(page, 'sprite/damaged.img');
  const damaged = path.join(work, 'out-frames-damaged');
  await extractAllFrames(run, en, 'frames', damaged, NO);
  await outcome(page, /^Extracted the frames of damaged\.img from frames\.vro into .*\. One frame was skipped: it cannot be drawn\.$/);
  let asked = messageBoxes(run);
  assert.strictEqual(asked.length, 1, asked.join('\n'));
  assert.match(asked[0], /^ "Frame 2 of sprite\/damaged\.img cannot be drawn: frame data cannot be inflated\.\n\n/);
  assert.match(asked[0], /Skip every frame that cannot be drawn\? Yes skips them all, No skips only this one, Cancel stops\."/);
  assert.match(asked[0], /style 0x33\n$/);
  assert.deepStrictEqual(written(damaged), ['frames/sprite/damaged.img/0.png']);
  python([path.join(here, 'check_outputs.py'), 'png', '12', '12', path.join(damaged, 'frames/sprite/damaged.img/0.png')]);
  await shots(run, 'frames-skipped');

  // Two damaged frames: Yes skips the first and the second without asking.
  await openByDialog(run, [archive], 2);
  await selectEntry(page, 'sprite/walk.img');
  const walk = path.join(work, 'out-frames-walk');
  await extractAllFrames(run, en, 'frames', walk, YES);
  await outcome(page, /^Extracted the frames of walk\.img from .* into .*\. 2 frames were skipped: they cannot be drawn\.$/);
  asked = messageBoxes(run);
  assert.strictEqual(asked.length, 2, asked.join('\n'));
  assert.match(asked[1], /^ "Frame 2 of sprite\/walk\.img cannot be drawn: /);
  assert.deepStrictEqual(written(walk), ['frames/sprite/walk.img/0.png', 'frames/sprite/walk.img/2.png']);

  // Cancel stops at the first one.
  const stopped = path.join(work, 'out-frames-stopped');
  await extractAllFrames(run, en, 'frames', stopped, CANCEL);
  await outcome(page, /^Extraction of walk\.img stopped, as you chose \(the one file written is complete\)\.$/);
  assert.deepStrictEqual(written(stopped), ['frames/sprite/walk.img/0.png']);
  assert.deepStrictEqual(run.errors, []);
});

test('the frames of several sprites at once: one answer skips every frame that cannot be drawn', async (t) => {
  const en = await stringTable('en');
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [archive]);
  await selectEntries(page, 'sprite/walk.img', 'sprite/run.img');
  const out = path.join(work, 'out-frames-several');
  await extractAllFrames(run, en, 'frames', out, YES);
  await outcome(page, /^Extracted the frames of 2 sprites from .* into .*\. 3 frames were skipped: they cannot be drawn\.$/);
  const asked = messageBoxes(run);
  assert.strictEqual(asked.length, 1, asked.join('\n'));
  assert.match(asked[0], /^ "Frame 2 of sprite\/walk\.img cannot be drawn: /);
  assert.deepStrictEqual(written(out), ['frames/sprite/run.img/1.png', 'frames/sprite/walk.img/0.png', 'frames/sprite/walk.img/2.png']);
  assert.deepStrictEqual(run.errors, []);
});

test('an animated GIF leaves out the frames that cannot be drawn', async (t) => {
  const en = await stringTable('en');
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [archive]);
  await selectEntry(page, 'sprite/walk.img');
  // No leaves out the first, Cancel at the second writes no GIF at all.
  const stopped = path.join(work, 'out-gif-stopped');
  await extractAllFrames(run, en, 'gif', stopped, NO, CANCEL);
  await outcome(page, /^Extraction of walk\.img stopped, as you chose \(nothing was written\)\.$/);
  let asked = messageBoxes(run);
  assert.strictEqual(asked.length, 2, asked.join('\n'));
  assert.match(asked[0], /^ "Frame 2 of sprite\/walk\.img cannot be drawn: frame data cannot be inflated\. It cannot go into the GIF\.\n\n/);
  assert.match(asked[0], /Leave out every frame that cannot be drawn\? Yes leaves them all out, No leaves out only this one, Cancel stops\."/);
  assert.match(asked[1], /^ "Frame 4 of sprite\/walk\.img cannot be drawn: /);
  assert.deepStrictEqual(written(stopped), []);

  // Yes leaves out both: the GIF shows the two frames that can be drawn.
  const out = path.join(work, 'out-gif');
  await extractAllFrames(run, en, 'gif', out, YES);
  await outcome(page, /^Wrote the GIF of walk\.img from .* into .*\. 2 frames were left out: they cannot be drawn\.$/);
  asked = messageBoxes(run);
  assert.strictEqual(asked.length, 3, asked.join('\n'));
  assert.deepStrictEqual(written(out), ['frames/sprite/walk.img/0.gif']);
  python([path.join(here, 'check_outputs.py'), 'gif', path.join(out, 'frames/sprite/walk.img/0.gif'), '2', '12', '12', '100']);
  await shots(run, 'frames-gif-left-out');
  assert.deepStrictEqual(run.errors, []);
});

// Of several sprites, one has no frame that can be drawn: with its frames
// left out it has no GIF, and the GIFs of the others are written.
test('the GIFs of several sprites: one whose every frame is left out gets none, the others are written', async (t) => {
  const en = await stringTable('en');
  const run = await startUi(t);
  const { page } = run;
  await openByDialog(run, [archive]);
  await selectEntries(page, 'sprite/walk.img', 'sprite/blank.img', 'sprite/run.img');
  const out = path.join(work, 'out-gifs-one-blank');
  await extractAllFrames(run, en, 'gif', out, YES);
  await outcome(page, new RegExp('^Wrote the GIFs of 2 sprites from frames\\.vro into .*\\. 4 frames were left out: ' +
    'they cannot be drawn\\. One sprite got no GIF: none of its frames can be drawn\\.$'));
  assert.ok(await page.evaluate(() => document.querySelector('.statusbar .message').classList.contains('ok')));
  assert.strictEqual(messageBoxes(run).length, 1);
  assert.deepStrictEqual(written(out), ['frames/sprite/run.img/0.gif', 'frames/sprite/walk.img/0.gif']);
  await shots(run, 'frames-gifs-one-blank');
  assert.deepStrictEqual(run.errors, []);
});

test('a frame past the memory set aside for pictures is such a frame too, with its own reason, in Chinese', async (t) => {
  const zh = await stringTable('zh');
  const run = await startUi(t, { publicOptions: { 'Zan_Carvester/appurl': 'client://zan_carvester/ui/index.htm?lang=zh' } });
  const { page } = run;
  await openByDialog(run, [archive]);
  await selectEntry(page, 'sprite/huge.img');
  const out = path.join(work, 'out-frames-huge');
  await extractAllFrames(run, zh, 'frames', out, NO);
  await outcome(page, /^已将 .* 中 .* 的帧提取到 .*。跳过了 1 帧：该帧无法绘制。$/);
  const asked = messageBoxes(run);
  assert.strictEqual(asked.length, 1, asked.join('\n'));
  assert.match(asked[0], /^ "sprite\/huge\.img 的第 1 帧无法绘制：绘制它需要 [\d,]+ MiB，超过了为图片预留的 512 MiB。\n\n/);
  assert.match(asked[0], /跳过所有无法绘制的帧？“是”全部跳过，“否”只跳过这一帧，“取消”停止。"/);
  assert.deepStrictEqual(written(out), ['frames/sprite/huge.img/1.png']);
  await shots(run, 'frames-skipped-zh');

  // The GIF of the damaged frames, left out, in Chinese.
  await selectEntry(page, 'sprite/walk.img');
  const gif = path.join(work, 'out-gif-zh');
  await extractAllFrames(run, zh, 'gif', gif, YES);
  await outcome(page, /^已将 .* 中 .* 的 GIF 写入 .*。略去了 2 帧：这些帧无法绘制。$/);
  assert.match(messageBoxes(run)[1], /^ "sprite\/walk\.img 的第 2 帧无法绘制：无法解压帧数据。该帧无法放入 GIF。\n\n在 GIF 中略去所有无法绘制的帧？/);
  await shots(run, 'frames-gif-left-out-zh');
  assert.deepStrictEqual(run.errors, []);
});
