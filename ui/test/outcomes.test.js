// How an extraction's end is said: what was written and where, a warning
// when nothing was, what was skipped, how a stop or a cancel ended. Each
// number picks the form of its own words, in English and in Chinese.
import test from 'node:test';
import assert from 'node:assert';
import { entriesOutcome, picturesOutcome } from '../pack/app/extractActions.js';
import { setLanguage } from '../pack/app/text.js';

globalThis.document = { documentElement: {} };

function said(outcome, language) {
  setLanguage(language);
  const text = String(outcome.text);
  setLanguage('en');
  return [text, outcome.tone];
}

const where = { archive: 'a.vro', folder: '/o/a' };
const DONE = { code: 0 };

test('the end of an extraction of entries: the count of each part picks its own form', () => {
  const cases = [
    [DONE, 3, { skipped: 1, alike: 1 },
      ['Extracted 3 entries of a.vro into /o/a. One entry was skipped: its data is missing from the archive.', 'ok'],
      ['已将 a.vro 的 3 个条目提取到 /o/a。跳过了 1 个条目：其数据在归档中缺失。', 'ok']],
    [DONE, 1, { skipped: 2, alike: 2 },
      ['Extracted one entry of a.vro into /o/a. 2 entries were skipped: their data is missing from the archive.', 'ok'],
      ['已将 a.vro 的一个条目提取到 /o/a。跳过了 2 个条目：这些条目的数据在归档中缺失。', 'ok']],
    [DONE, 2, { skipped: 2, alike: 1 },
      ['Extracted 2 entries of a.vro into /o/a. 2 entries were skipped.', 'ok'],
      ['已将 a.vro 的 2 个条目提取到 /o/a。跳过了 2 个条目。', 'ok']],
    // Nothing written: a warning that names no folder.
    [DONE, 0, { skipped: 1, alike: 1 },
      ['Nothing was extracted from a.vro. One entry was skipped: its data is missing from the archive.', 'warn'],
      ['没有从 a.vro 提取任何文件。跳过了 1 个条目：其数据在归档中缺失。', 'warn']],
    [{ code: 2, stopped: true }, 0, { skipped: 0, alike: 0 },
      ['Extraction of a.vro stopped, as you chose (nothing was written).', 'warn'],
      ['已按您的选择停止提取 a.vro（没有写入任何文件）。', 'warn']],
    [{ code: 2, cancelled: true }, 1, { skipped: 0, alike: 0 },
      ['Extraction of a.vro cancelled (the one file written is complete).', ''],
      ['已取消 a.vro 的提取（已写入的 1 个文件是完整的）。', '']],
    [{ code: 2, cancelled: true }, 231, { skipped: 0, alike: 0 },
      ['Extraction of a.vro cancelled (the 231 files written are complete).', ''],
      ['已取消 a.vro 的提取（已写入的 231 个文件都是完整的）。', '']],
  ];
  for (const [result, written, asker, en, zh] of cases) {
    const outcome = entriesOutcome(result, written, asker, where);
    assert.deepStrictEqual(said(outcome, 'en'), en);
    assert.deepStrictEqual(said(outcome, 'zh'), zh);
  }
});

test('the end of an extraction of frames: a sprite file named once, several sprites by their count', () => {
  const lone = { gif: false, lone: true, sprites: ['u.img'], archive: 'u.img', folder: '/o/u/u.img' };
  const two = { gif: true, lone: false, sprites: ['walk.img', 'run.img'], archive: 'f.vro', folder: '/o/f' };
  const hero = { gif: true, lone: false, sprites: ['hero.img'], archive: 'g.vro', folder: '/o/g/hero.img' };
  const cases = [
    [DONE, 0, 1, lone,
      ['Nothing was extracted from u.img. One frame was skipped: it cannot be drawn.', 'warn'],
      ['没有从 u.img 提取任何文件。跳过了 1 帧：该帧无法绘制。', 'warn']],
    [DONE, 2, 0, lone,
      ['Extracted the frames of u.img into /o/u/u.img.', 'ok'],
      ['已将 u.img 的帧提取到 /o/u/u.img。', 'ok']],
    [{ code: 4, stopped: true }, 1, 0, { ...two, failed: 'run.img' },
      ['Extraction of 2 sprites stopped, as you chose (the one file written is complete).', ''],
      ['已按您的选择停止提取 2 个精灵（已写入的 1 个文件是完整的）。', '']],
    [DONE, 2, 1, two,
      ['Wrote the GIFs of 2 sprites from f.vro into /o/f. One frame was left out: it cannot be drawn.', 'ok'],
      ['已将 f.vro 中 2 个精灵的 GIF 写入 /o/f。略去了 1 帧：该帧无法绘制。', 'ok']],
    // One GIF for each of three palettes.
    [DONE, 3, 2, hero,
      ['Wrote 3 GIFs of hero.img from g.vro into /o/g/hero.img. 2 frames were left out: they cannot be drawn.', 'ok'],
      ['已将 g.vro 中 hero.img 的 3 个 GIF 写入 /o/g/hero.img。略去了 2 帧：这些帧无法绘制。', 'ok']],
    // A sprite whose every frame was left out has no GIF; the others have.
    [DONE, 2, 3, { ...two, sprites: ['walk.img', 'blank.img', 'run.img'], withoutGif: 1 },
      ['Wrote the GIFs of 2 sprites from f.vro into /o/f. 3 frames were left out: they cannot be drawn. ' +
        'One sprite got no GIF: none of its frames can be drawn.', 'ok'],
      ['已将 f.vro 中 2 个精灵的 GIF 写入 /o/f。略去了 3 帧：这些帧无法绘制。有 1 个精灵没有写出 GIF：其所有帧都无法绘制。', 'ok']],
    [DONE, 0, 1, { ...hero, sprites: ['blank.img'], withoutGif: 1 },
      ['Nothing was extracted from blank.img. One frame was left out: it cannot be drawn.', 'warn'],
      ['没有从 blank.img 提取任何文件。略去了 1 帧：该帧无法绘制。', 'warn']],
    // A failure names the sprite it is about.
    [{ code: 4, reason: '' }, 0, 0, { ...two, failed: 'run.img' },
      ['Extraction of run.img stopped (nothing was written): the GIF could not be written, a frame does not exist, ' +
        'or the entry is password-protected.', 'error'],
      ['run.img 的提取已停止（没有写入任何文件）：GIF 无法写入、有帧不存在，或条目受密码保护。', 'error']],
  ];
  for (const [result, written, skipped, of, en, zh] of cases) {
    const outcome = picturesOutcome(result, written, skipped, of);
    assert.deepStrictEqual(said(outcome, 'en'), en);
    assert.deepStrictEqual(said(outcome, 'zh'), zh);
  }
});
