// Plays a sound entry: the program writes it to a temporary file (removed
// when the sound stops) and plays it; the card follows whether it plays.

import { h } from './dom.js';
import { icon } from './icons.js';
import { call } from './native.js';
import { entryRef } from './archives.js';
import { formatSize } from './listing.js';
import { reportError } from './status.js';
import { t, words } from './text.js';

let loop = false;

export function playEntry(archive, entry) {
  const result = call('zanka_PlaySound', archive.key, entryRef(entry), loop ? 'LOOP,AUTOREMOVE' : 'AUTOREMOVE');
  if (result !== true) {
    reportError(words('sound.failed', { name: entry.name, reason: words(result === undefined ? 'reason.unavailable' : 'reason.cannotPlay') }), archive);
  }
  return result === true;
}

export function soundPreview({ archive, entry }) {
  const bars = Array.from({ length: 24 }, (unused, i) => h('span', {
    style: { height: `${18 + Math.round(30 * Math.abs(Math.sin(i * 1.7 + entry.index)))}px`, animationDelay: `${(i % 6) * 0.09}s` },
  }));
  const play = h('button.button.primary', { type: 'button' });
  const stop = h('button.button', { type: 'button' }, icon('stop'), t('sound.stop'));
  const loopInput = h('input', { type: 'checkbox', checked: loop });
  const card = h('div.sound-card', null,
    h('div.wave', null, bars),
    h('div', { style: { textAlign: 'center' } },
      h('div', { text: entry.name, style: { fontWeight: '600', color: 'var(--text)' } }),
      h('div.muted', { text: `${entry.ext.toUpperCase() || t('sound.sound')} · ${formatSize(entry.size)}` })),
    h('div.controls', null, play, stop, h('label.check', null, loopInput, t('sound.loop'))));
  let playingHere = false;

  const show = () => {
    const playing = playingHere && call('soundPlaying') === true;
    if (!playing) playingHere = false;
    card.classList.toggle('playing', playing);
    play.replaceChildren(icon(playing ? 'replace' : 'play'), playing ? t('sound.restart') : t('sound.play'));
    stop.disabled = !playing;
  };
  play.addEventListener('click', () => {
    playingHere = playEntry(archive, entry);
    show();
  });
  stop.addEventListener('click', () => {
    call('stopSound');
    playingHere = false;
    show();
  });
  loopInput.addEventListener('change', () => { loop = loopInput.checked; });
  const timer = setInterval(show, 400);
  show();
  return {
    element: h('div', { style: { flex: '1', overflow: 'auto' } }, card),
    dispose() {
      clearInterval(timer);
    },
    play() {
      playingHere = playEntry(archive, entry);
      show();
    },
  };
}
