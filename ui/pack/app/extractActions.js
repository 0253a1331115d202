// Extraction: entries as files, whole archives, frames as PNG or GIF
// pictures and animated GIFs, into a chosen folder. The work runs on the
// program's workers with progress in the status bar and can be cancelled.

import { h, fill } from './dom.js';
import { icon } from './icons.js';
import { CALLBACK } from './native.js';
import { entryRef, state } from './archives.js';
import { command } from './commands.js';
import { formDialog, pathField, segmented } from './dialogs.js';
import { chooseFolder, joinPath } from './files.js';
import { renderOptionText } from './frameUrl.js';
import { frameList, splitPath } from './listing.js';
import { skippingAsker } from './questions.js';
import { reasonCode, workerReason } from './reasons.js';
import { getSetting, setSetting } from './settings.js';
import { renderOptions, spriteState } from './spriteState.js';
import { reportDone, reportError, reportWarning, showStatus } from './status.js';
import { runWorker } from './tasks.js';
import { t, tn, words, wordsN } from './text.js';

const MODES = ['entries', 'archive', 'frames', 'gif'];
const MODE_ICONS = { entries: 'file', archive: 'archive', frames: 'image', gif: 'film' };
const DEFAULTS = {
  nameDir: true, keepPaths: true, fullNames: false, imgDir: true, format: 'PNG', allPalettes: false, keyPoint: false,
  effects: false, delay: 100, transparent: true, background: '#ffffff', frames: 'selected',
};
const TRANSPARENT_BACKGROUND = 0x00ff00ff;

function savedChoices() {
  try {
    return { ...DEFAULTS, ...JSON.parse(getSetting('extractChoices', '{}')) };
  } catch (error) {
    return { ...DEFAULTS };
  }
}

// The option text of the extraction functions for the choices.
export function extractOptionText(mode, choices, render) {
  const items = [];
  if (choices.nameDir) items.push('VRONAMEDIR');
  if (mode === 'entries' || mode === 'archive') {
    if (choices.keepPaths) items.push('EXTRACTPATH');
    if (choices.fullNames) items.push('FILENAMEWITHFULLPATH');
    return items.join('&');
  }
  if (choices.keepPaths) items.push('EXTRACTPATH');
  else if (choices.imgDir) items.push('IMGDIR');
  if (choices.fullNames) items.push('FILENAMEWITHFULLPATH');
  items.push(...renderOptionText({
    palette: render.palette,
    allPalettes: choices.allPalettes,
    glow: choices.effects && render.glow,
    multiply: choices.effects ? render.multiply : null,
    keyPoint: mode === 'frames' && choices.keyPoint,
  }));
  return items.join('&');
}

// The folder that "In a folder named ..." adds: the archive's file name
// without its extension.
function archiveFolderName(archive) {
  return splitPath(archive.key).name.replace(/\.[^.]*$/, '');
}

// The folder an extraction writes into, below the chosen folder: the
// archive's own folder when "In a folder named ..." is on; for the pictures
// of one sprite, that sprite's folder below it (its full path when the
// entries' folders are kept, else its name when each sprite gets a folder).
export function writtenFolder(mode, choices, archive, folder, sprites = []) {
  let written = choices.nameDir ? joinPath(folder, archiveFolderName(archive)) : folder;
  if ((mode === 'frames' || mode === 'gif') && sprites.length === 1) {
    if (choices.keepPaths) written = joinPath(written, sprites[0].path);
    else if (choices.imgDir) written = joinPath(written, sprites[0].name);
  }
  return written;
}

function spritesOf(entries) {
  return entries.filter((entry) => entry.kind === 'img' && !entry.password);
}

async function extract(preferred) {
  const archive = state.current;
  if (!archive) return;
  const selected = archive.selectedEntries();
  const sprites = spritesOf(selected);
  const current = archive.currentEntry();
  const frameSelection = sprites.length === 1 && current === sprites[0] ? spriteState(archive, current).selected : null;
  const choices = savedChoices();
  let mode = MODES.includes(preferred) ? preferred : 'entries';
  if ((mode === 'frames' || mode === 'gif') && !sprites.length) mode = 'entries';
  if (mode === 'entries' && !selected.length) mode = 'archive';

  const folder = pathField({
    value: getSetting('extractFolder', splitPath(archive.key).folder),
    choose: (start) => chooseFolder({ title: t('extract.chooseFolder'), start }),
  });
  const modeCards = h('div.choices');
  const optionArea = h('div.form');
  const summary = h('p.muted');

  const counts = {
    entries: selected.length,
    archive: archive.entries.length,
    frames: sprites.length,
    gif: sprites.length,
  };

  function check(name, key, hint) {
    const input = h('input', { type: 'checkbox', checked: Boolean(choices[key]) });
    input.addEventListener('change', () => {
      choices[key] = input.checked;
      showOptions();
    });
    return h('label.check', { title: hint || '' }, input, name);
  }

  function showModes() {
    fill(modeCards, MODES.map((name) => {
      const disabled = counts[name] === 0;
      const card = h(`div.choice${name === mode ? '.active' : ''}`, {
        onclick: () => {
          if (disabled) return;
          mode = name;
          showModes();
          showOptions();
        },
        style: disabled ? { opacity: '0.45' } : null,
      }, icon(MODE_ICONS[name], 18), h('div', null,
        h('div.label', { text: t(`extract.mode.${name}`) }),
        h('div.hint', { text: tn(`extract.modeHint.${name}`, counts[name]) })));
      return card;
    }));
  }

  function showOptions() {
    const parts = [];
    if (mode === 'entries' || mode === 'archive') {
      parts.push(h('fieldset', null, h('legend', { text: t('extract.naming') }),
        check(t('extract.nameDir', { name: archiveFolderName(archive) }), 'nameDir'),
        check(t('extract.keepPaths'), 'keepPaths'),
        check(t('extract.fullNames'), 'fullNames', t('extract.fullNamesHint'))));
    } else {
      const render = renderOptions(archive);
      const frameChoice = segmented([
        ['selected', frameSelection ? tn('extract.selectedFrames', frameSelection.size) : t('extract.frames.selected'), !frameSelection],
        ['all', t('extract.frames.all')],
      ], choices.frames, (value) => { choices.frames = value; showOptions(); });
      const what = [h('div.inline', null, h('span', { text: t('extract.whichFrames') }), frameChoice)];
      if (mode === 'frames') {
        what.push(h('div.inline', null, h('span', { text: t('extract.format') }),
          segmented([['PNG', 'PNG'], ['GIF', 'GIF']], choices.format, (value) => { choices.format = value; showOptions(); })));
      } else {
        const delay = h('input.field', { type: 'number', min: 10, max: 32767, step: 10, value: choices.delay });
        delay.addEventListener('change', () => { choices.delay = Math.max(0, Math.min(32767, Number(delay.value) | 0)); });
        const colour = h('input', { type: 'color', value: choices.background, disabled: choices.transparent });
        colour.addEventListener('input', () => { choices.background = colour.value; });
        what.push(h('div.inline', null, h('span', { text: t('extract.delay') }), delay, h('span.muted', { text: t('extract.delayUnit') })),
          h('div.inline', null, check(t('extract.transparent'), 'transparent'), colour));
      }
      parts.push(h('fieldset', null, h('legend', { text: t('extract.pictures') }), what));
      parts.push(h('div.grid2', null, h('fieldset', null, h('legend', { text: t('extract.rendering') }),
        check(t('extract.allPalettes'), 'allPalettes', t('extract.allPalettesHint')),
        mode === 'frames' ? check(t('extract.keyPoint'), 'keyPoint', t('extract.keyPointHint')) : null,
        check(t('extract.effects', { effects: effectNames(render) }), 'effects', t('extract.effectsHint')),
        render.palette > 0 && !choices.allPalettes ? h('div.hint', { text: t('extract.paletteNote', { number: render.palette + 1 }) }) : null),
      h('fieldset', null, h('legend', { text: t('extract.naming') }),
        check(t('extract.nameDir', { name: archiveFolderName(archive) }), 'nameDir'),
        check(t('extract.imgDir'), 'imgDir'),
        check(t('extract.keepPaths'), 'keepPaths'),
        check(t('extract.fullNames'), 'fullNames', t('extract.fullNamesHint')))));
    }
    fill(optionArea, parts);
    summary.textContent = tn(`extract.summary.${mode}`, counts[mode]);
  }

  showModes();
  showOptions();
  const answer = await formDialog({
    title: t('extract.title'),
    iconName: 'extract',
    size: 'wide',
    content: [modeCards, h('div.form', null, h('div.row', null, h('label', { text: t('extract.folder') }), folder.element)),
      optionArea, summary],
    confirmLabel: t('extract.start'),
    check: () => (folder.input.value.trim() ? '' : t('extract.noFolder')),
    value: () => mode,
  });
  if (!answer) return;
  const target = folder.input.value.trim();
  setSetting('extractFolder', target);
  setSetting('extractChoices', JSON.stringify(choices));
  const frames = choices.frames === 'selected' && frameSelection ? frameList(frameSelection) : '';
  if (answer === 'entries' || answer === 'archive') {
    await extractEntries(archive, answer === 'archive' ? archive.entries : selected, target, extractOptionText(answer, choices),
      writtenFolder(answer, choices, archive, target));
  } else {
    await extractPictures(archive, answer, sprites, frames, target, choices);
  }
}

function effectNames(render) {
  const names = [];
  if (render.glow) names.push(t('viewer.glow'));
  if (render.multiply !== null) names.push(t('viewer.multiply'));
  return names.length ? names.join(', ') : t('extract.noEffects');
}

// Every entry of the archive goes as the empty list of names (all of them).
// An entry whose data lies past the end of a file cut short can be skipped
// together with every other such entry, with one answer. written: the
// folder the entries go to, which the end message names.
async function extractEntries(archive, entries, folder, options, written) {
  const names = entries === archive.entries ? '' : entries.map(entryRef).join(',');
  const byRef = new Map(entries.map((entry) => [entryRef(entry), entry]));
  const nameOf = (report) => byRef.get(report.subject)?.path || report.subject;
  const asker = skippingAsker();
  const result = await runWorker({
    name: 'zanka_ExtractSubFiles',
    args: [archive.key, names, folder, options, CALLBACK],
    label: tn('extract.runningEntries', entries.length),
    archives: [archive],
    detail: nameOf,
    question: (report) => asker.ask(report, nameOf(report)),
  });
  say(entriesOutcome({ ...result, stopped: asker.stopped }, filesWritten(result), asker,
    { archive: archive.name, folder: written }), archive);
}

// The end of an extraction of entries: result as runWorker gives it (and
// stopped: the user answered a question with Stop), written the files put in
// place, skipped what the user left out ({ skipped, alike }: those whose
// data is missing from the archive), where { archive, folder }.
export function entriesOutcome(result, written, { skipped, alike }, where) {
  const left = skipped ? wordsN(alike === skipped ? 'extract.entriesMissing' : 'extract.entriesSkipped', skipped) : null;
  return outcome(result, 'ExtractSubFiles', written, where.archive, left,
    () => wordsN('extract.doneEntries', written, where));
}

// Why a GIF is not written when every frame of it was left out.
const NO_FRAME_DRAWN = 'extract.noFrameDrawn';

// A frame that cannot be drawn can be skipped (left out of a GIF) together
// with every other such frame, of this sprite and the ones after it, with
// one answer. A sprite with every frame left out has no GIF; the others
// go on.
async function extractPictures(archive, mode, sprites, frames, folder, choices) {
  const options = extractOptionText(mode, choices, renderOptions(archive));
  const gif = mode === 'gif';
  // Frames that cannot be drawn are the ones that can be skipped.
  const asker = skippingAsker();
  let written = 0;
  let result = { code: 0 };
  let failed = null;
  let withoutGif = 0;
  for (const [i, entry] of sprites.entries()) {
    const label = sprites.length > 1 ? t('extract.runningOf', { name: entry.name, number: i + 1, count: sprites.length })
      : t(gif ? 'extract.runningGif' : 'extract.runningFrames', { name: entry.name });
    const args = gif
      ? [archive.key, entryRef(entry), frames, folder, options, choices.delay,
        choices.transparent ? TRANSPARENT_BACKGROUND : (0xff000000 | parseInt(choices.background.slice(1), 16)) >>> 0, CALLBACK]
      : [archive.key, entryRef(entry), frames, folder, choices.format, options, CALLBACK];
    result = await runWorker({
      name: gif ? 'zanka_ExtractGIF' : 'zanka_ExtractPicture',
      args,
      label,
      archives: [archive],
      detail: (report) => (report.index >= 0 ? t('extract.frameDetail', { index: report.index + 1, path: report.target }) : report.target),
      question: (report) => asker.ask(report, entry.path),
    });
    written += filesWritten(result);
    if (gif && !result.refused && !result.cancelled && result.code !== 0 && reasonCode(result.reason) === NO_FRAME_DRAWN) {
      withoutGif++;
      result = { code: 0 };
      continue;
    }
    if (result.refused || result.code !== 0 || result.cancelled) {
      failed = entry;
      break;
    }
  }
  say(picturesOutcome({ ...result, stopped: asker.stopped }, written, asker.alike, {
    gif,
    lone: archive.lone,
    withoutGif,
    sprites: sprites.map((entry) => entry.name),
    failed: failed?.name,
    archive: archive.name,
    folder: writtenFolder(mode, choices, archive, folder, sprites),
  }), archive);
}

// The end of an extraction of frames (as pictures, or gif): result of the
// last worker (stopped: the user answered a question with Stop), written the
// files put in place by all of them, skipped the frames left out that cannot
// be drawn; of { sprites (names), failed (the sprite whose worker failed),
// archive, folder, lone (the archive is a sprite file of its own),
// withoutGif (the sprites that have no GIF, every frame of theirs left
// out) }. An extraction of several sprites names them by their count.
export function picturesOutcome(result, written, skipped, { gif, lone, sprites, failed, archive, folder, withoutGif = 0 }) {
  const several = sprites.length > 1;
  const name = several ? wordsN('summary.sprites', sprites.length) : sprites[0];
  const framesLeft = skipped ? wordsN(gif ? 'extract.framesLeftOut' : 'extract.framesSkipped', skipped) : null;
  const left = several && withoutGif ? sentences(framesLeft, wordsN('extract.spritesWithoutGif', withoutGif)) : framesLeft;
  const operation = gif ? 'ExtractGIF' : 'ExtractPicture';
  const failure = result.refused || (result.code !== 0 && !result.stopped && !result.cancelled);
  return outcome(result, operation, written, failure && failed ? failed : name, left, () => {
    if (several) {
      const count = sprites.length - withoutGif;
      return wordsN(gif ? 'extract.doneGifs' : 'extract.doneFrames', count, { archive, folder });
    }
    if (!gif) return lone ? words('extract.doneFramesLone', { name, folder }) : wordsN('extract.doneFrames', 1, { name, archive, folder });
    return wordsN(lone ? 'extract.doneGifLone' : 'extract.doneGif', written, { name, archive, folder });
  });
}

// The number of files an extraction's worker put in place: its final report
// carries it after the reason.
function filesWritten(result) {
  const written = result.extras?.[0];
  return Number.isInteger(written) ? written : 0;
}

// Two sentences, each in its own words (either may be none).
function sentences(first, second) {
  return first && second ? words('extract.sentences', { first, second }) : first || second;
}

// How an extraction ended, about name (the archive's or the sprites'), as
// { text, tone }: written files (done() says where, only then), or a
// warning that nothing was written and why (left: what was skipped); a
// cancel, a stop or a failure says how many files were written before it.
function outcome(result, operation, written, name, left, done) {
  const before = written ? wordsN('extract.writtenBefore', written) : words('extract.nothingWritten');
  const quiet = written ? '' : 'warn';
  if (result.cancelled && !result.refused) return { text: words('extract.cancelled', { name, written: before }), tone: quiet };
  if (result.stopped && result.code !== 0) return { text: words('extract.stopped', { name, written: before }), tone: quiet };
  if (result.refused || result.code !== 0) {
    return { text: words('extract.failed', { name, written: before, reason: workerReason(operation, result) }), tone: 'error' };
  }
  if (!written) return { text: sentences(words('extract.nothingFrom', { name }), left), tone: 'warn' };
  return { text: sentences(done(), left), tone: 'ok' };
}

function say({ text, tone }, archive) {
  if (tone === 'ok') reportDone(text, archive);
  else if (tone === 'warn') reportWarning(text, archive);
  else if (tone === 'error') reportError(text, archive);
  else showStatus(text, '', archive);
}

export function registerExtractCommands() {
  const archive = () => state.current;
  const hasSprites = () => archive() && spritesOf(archive().selectedEntries()).length > 0;
  command({ id: 'extractEntries', label: 'command.extractEntries', icon: 'extract', keys: 'Ctrl+E',
    when: () => archive() && archive().selectedEntries().length, run: () => extract('entries') });
  command({ id: 'extractAll', label: 'command.extractAll', icon: 'archive', when: () => archive() && archive().entries.length,
    run: () => extract('archive') });
  command({ id: 'extractFrames', label: 'command.extractFrames', icon: 'image', keys: 'Ctrl+Shift+E', when: hasSprites,
    run: () => extract('frames') });
  command({ id: 'extractGif', label: 'command.extractGif', icon: 'film', keys: 'Ctrl+G', when: hasSprites,
    run: () => extract('gif') });
}
