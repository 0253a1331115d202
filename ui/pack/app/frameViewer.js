// One frame at a time: zoom, palette, the rendering effects of the
// extraction options (glow, colour multiply, palette grid), the key point
// canvas (where the frame sits against its key point, which can be dragged
// and saved), stepping through frames and an animated preview of them all.

import { h, fill, setText } from './dom.js';
import { emit, on } from './events.js';
import { icon } from './icons.js';
import { call } from './native.js';
import { entryRef } from './archives.js';
import { runCommand } from './commands.js';
import { whyNotDrawn } from './frameUrl.js';
import { resolveFrame } from './listing.js';
import { pictureOf, renderOptions, setCurrentFrame, spriteState } from './spriteState.js';
import { announce, reportDone, reportError } from './status.js';
import { callReason } from './reasons.js';
import { t, tn } from './text.js';

const ZOOMS = [0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 16];
const FPS = [5, 8, 10, 12, 15, 20, 25, 30];
const GRID = { width: 2000, height: 2000, gap: 4 };

export function frameViewer({ archive, entry, frames, palettes, afterEdit, onLeave }) {
  const render = renderOptions(archive);
  const sprite = spriteState(archive, entry);
  let playing = null;
  let pending = null;   // a key point moved but not saved: { x, y }
  const preload = new Map();

  const img = h('img', { alt: '', draggable: false });
  let failure = null;  // the picture that could not be drawn: { url, note }
  const canvas = h('div.canvas.checker');
  const stage = h('div.stage', { tabIndex: 0 }, canvas);
  const where = h('span.where');
  const zoomValue = h('span.value');
  const playButton = h('button.icon-button', { type: 'button', title: t('viewer.play') }, icon('play'));
  const fpsSelect = h('select.field', { title: t('viewer.speed') },
    FPS.map((fps) => h('option', { value: String(fps), text: t('viewer.fps', { fps }), selected: fps === render.fps })));
  const nav = h('div.nav', null,
    navButton('first', t('viewer.first'), () => go(0)),
    navButton('chevronLeft', t('viewer.previous'), () => step(-1)),
    playButton,
    navButton('chevronRight', t('viewer.next'), () => step(1)),
    navButton('last', t('viewer.last'), () => go(frames.length - 1)),
    where,
    fpsSelect);
  const zoom = h('div.zoom', null,
    navButton('zoomOut', t('viewer.zoomOut'), () => zoomBy(-1)),
    zoomValue,
    navButton('zoomIn', t('viewer.zoomIn'), () => zoomBy(1)),
    navButton('fit', t('viewer.fit'), () => setZoom(0)));

  // The panel beside the picture
  const facts = h('dl.facts');
  const paletteSelect = h('select.field', { attrs: { 'aria-label': t('viewer.palette') } },
    palettes.map((colours, i) => h('option', { value: String(i), text: t('viewer.paletteItem', { number: i + 1, count: colours.length }) })));
  const gridCheck = checkbox(t('viewer.paletteGrid'), render.grid, (on) => { render.grid = on; show(); });
  const glowCheck = checkbox(t('viewer.glow'), render.glow, (on) => { render.glow = on; show(); });
  const multiplyColour = h('input', { type: 'color', value: hexOf(render.multiply ?? 0xffc080), title: t('viewer.multiplyColour') });
  const multiplyCheck = checkbox(t('viewer.multiply'), render.multiply !== null, (on) => {
    render.multiply = on ? parseInt(multiplyColour.value.slice(1), 16) : null;
    show();
  });
  multiplyColour.addEventListener('input', () => {
    if (render.multiply === null) return;
    render.multiply = parseInt(multiplyColour.value.slice(1), 16);
    show();
  });
  const canvasCheck = checkbox(t('viewer.keyPointCanvas'), render.canvas, (on) => { render.canvas = on; show(); });
  const fields = {
    x: numberField(), y: numberField(), width: numberField(0), height: numberField(0),
  };
  const allSelected = checkbox('', false, () => {});
  const applyButton = h('button.button.small.primary', { type: 'button', text: t('viewer.applyKeyPoint'), onclick: applyKeyPoint });
  const resetButton = h('button.button.small', { type: 'button', text: t('button.reset'), onclick: () => { pending = null; show(); } });
  for (const field of Object.values(fields)) field.addEventListener('input', () => {
    pending = { x: Number(fields.x.value) | 0, y: Number(fields.y.value) | 0, width: Number(fields.width.value) >>> 0, height: Number(fields.height.value) >>> 0 };
    showStage();
    showKeyPointButtons();
  });

  const panel = h('div.frame-panel', null,
    h('section', null, h('h4', { text: t('viewer.frame') }), facts),
    palettes.length ? h('section', null, h('h4', { text: t('viewer.palette') }), paletteSelect, gridCheck.label) : null,
    h('section', null, h('h4', { text: t('viewer.effects') }), glowCheck.label,
      h('div.line', null, multiplyCheck.label, multiplyColour)),
    h('section', null, h('h4', { text: t('viewer.keyPoint') }), canvasCheck.label,
      h('div.pair', null, labelled('X', fields.x), labelled('Y', fields.y)),
      h('div.pair', null, labelled(t('viewer.frameWidth'), fields.width), labelled(t('viewer.frameHeight'), fields.height)),
      allSelected.label,
      h('div.line', null, applyButton, resetButton)),
    h('section', null, h('h4', { text: t('viewer.actions') }),
      h('button.button.small', { type: 'button', onclick: () => runCommand('extractFrames') }, icon('extract'), t('command.extractFrames')),
      h('button.button.small', { type: 'button', onclick: () => runCommand('importPng') }, icon('import'), t('command.importPng'))));

  const element = h('div.viewer', null, h('div.stage-wrap', null, zoom, stage, nav), panel);

  paletteSelect.value = String(Math.min(render.palette, Math.max(0, palettes.length - 1)));
  paletteSelect.addEventListener('change', () => {
    render.palette = Number(paletteSelect.value);
    show();
    emit('frames');
  });
  fpsSelect.addEventListener('change', () => {
    render.fps = Number(fpsSelect.value);
    if (playing) {
      stopPlaying();
      startPlaying();
    }
  });
  playButton.addEventListener('click', () => (playing ? stopPlaying() : startPlaying()));

  function navButton(name, title, run) {
    return h('button.icon-button', { type: 'button', title, onclick: run }, icon(name));
  }

  function current() {
    return frames[sprite.current] ? sprite.current : 0;
  }

  function go(index) {
    if (!frames.length) return;
    pending = null;
    setCurrentFrame(archive, entry, Math.max(0, Math.min(frames.length - 1, index)));
  }

  function step(delta) {
    if (!frames.length) return;
    const order = playOrder();
    const at = order.indexOf(current());
    const next = order[(at + delta + order.length) % order.length];
    pending = null;
    sprite.current = next;
    if (!playing) setCurrentFrame(archive, entry, next);
    else show();
  }

  // With several frames selected the preview steps through those only.
  function playOrder() {
    const chosen = [...sprite.selected].filter((i) => i < frames.length).sort((a, b) => a - b);
    return chosen.length > 1 ? chosen : frames.map((frame, i) => i);
  }

  function startPlaying() {
    for (const index of playOrder()) {
      const url = pictureOf(archive, entry, index);
      if (!preload.has(url)) {
        const image = new Image();
        image.src = url;
        preload.set(url, image);
      }
    }
    playing = setInterval(() => step(1), 1000 / render.fps);
    playButton.replaceChildren(icon('pause'));
    playButton.title = t('viewer.pause');
  }

  function stopPlaying() {
    clearInterval(playing);
    playing = null;
    playButton.replaceChildren(icon('play'));
    playButton.title = t('viewer.play');
    setCurrentFrame(archive, entry, current());
  }

  function scale() {
    if (render.zoom > 0) return render.zoom;
    const shown = shownSize();
    const width = Math.max(1, stage.clientWidth - 80);
    const height = Math.max(1, stage.clientHeight - 80);
    return Math.max(0.05, Math.min(width / shown.width, height / shown.height, 8));
  }

  function setZoom(value) {
    render.zoom = value;
    showStage();
  }

  function zoomBy(direction) {
    const now = scale();
    const next = direction > 0 ? ZOOMS.find((z) => z > now + 1e-6) : [...ZOOMS].reverse().find((z) => z < now - 1e-6);
    setZoom(next || now);
  }

  function shownFrame() {
    return resolveFrame(frames, current());
  }

  // The size of what the stage shows, in picture pixels.
  function shownSize() {
    const frame = shownFrame();
    if (!frame) return { width: 1, height: 1 };
    if (render.grid && palettes.length) {
      return { width: img.naturalWidth || frame.width || 1, height: img.naturalHeight || frame.height || 1 };
    }
    if (!render.canvas) return { width: Math.max(1, frame.width), height: Math.max(1, frame.height) };
    const box = keyPointBox(frame);
    return { width: box.maxX - box.minX, height: box.maxY - box.minY };
  }

  function keyPoint(frame) {
    if (pending) return pending;
    return { x: frame.x, y: frame.y, width: frame.frameWidth, height: frame.frameHeight };
  }

  function keyPointBox(frame) {
    const point = keyPoint(frame);
    return {
      minX: Math.min(0, point.x),
      minY: Math.min(0, point.y),
      maxX: Math.max(point.width, point.x + frame.width, 1),
      maxY: Math.max(point.height, point.y + frame.height, 1),
      point,
    };
  }

  function showStage() {
    const frame = shownFrame();
    const index = current();
    if (!frame) {
      fill(canvas, h('div.failed', { text: t('viewer.brokenLink') }));
      return;
    }
    const grid = render.grid && palettes.length > 0;
    const url = pictureOf(archive, entry, index, grid ? { grid: GRID, palette: 0 } : {});
    if (img.dataset.url !== url) {
      img.dataset.url = url;
      img.src = url;
    }
    // A picture that could not be drawn keeps saying so when the stage is
    // laid out again.
    if (failure && failure.url === url) {
      if (failure.note.parentNode !== canvas) fill(canvas, failure.note);
      return;
    }
    const s = scale();
    setText(zoomValue, `${Math.round(s * 100)}%`);
    if (grid || !render.canvas) {
      canvas.className = 'canvas checker';
      const size = shownSize();
      img.style.cssText = `width:${size.width * s}px;height:${size.height * s}px`;
      canvas.style.cssText = `width:${size.width * s}px;height:${size.height * s}px`;
      if (img.parentNode !== canvas || canvas.childNodes.length !== 1) fill(canvas, img);
      return;
    }
    const box = keyPointBox(frame);
    const width = (box.maxX - box.minX) * s;
    const height = (box.maxY - box.minY) * s;
    canvas.className = 'canvas checker keypoint';
    canvas.style.cssText = `width:${width}px;height:${height}px`;
    img.style.cssText = `left:${(box.point.x - box.minX) * s}px;top:${(box.point.y - box.minY) * s}px;` +
      `width:${frame.width * s}px;height:${frame.height * s}px`;
    const origin = h('div.origin', { style: { left: `${-box.minX * s}px`, top: `${-box.minY * s}px` } });
    const frameBox = box.point.width && box.point.height ? h('div.frame-box', {
      style: { left: `${-box.minX * s}px`, top: `${-box.minY * s}px`, width: `${box.point.width * s}px`, height: `${box.point.height * s}px` },
      title: t('viewer.frameBox'),
    }) : null;
    fill(canvas, frameBox, img, origin);
  }

  function showFacts() {
    const index = current();
    const frame = frames[index];
    const shown = shownFrame();
    setText(where, frames.length ? t('viewer.where', { index, count: frames.length }) : '');
    where.title = t('viewer.whereLong', { index, count: frames.length });
    const rows = [];
    const add = (label, value) => rows.push(h('dt', { text: label }), h('dd', { text: value }));
    if (frame && frame.isLink) add(t('viewer.linkTo'), frame.link >= 0 ? `#${frame.link}` : '?');
    if (shown) {
      add(t('viewer.picture'), `${shown.width} × ${shown.height}`);
      add(t('viewer.keyPoint'), `${shown.x}, ${shown.y}`);
      add(t('viewer.frameSize'), `${shown.frameWidth} × ${shown.frameHeight}`);
      add(t('viewer.format'), shown.colorFormat === '?' ? '?' : `${shown.colorFormat} (${shown.colorBits} bit)`);
      add(t('viewer.dataSize'), shown.dataSize.toLocaleString());
    }
    fill(facts, rows);
  }

  function showKeyPointFields() {
    const frame = shownFrame();
    const point = frame ? keyPoint(frame) : { x: 0, y: 0, width: 0, height: 0 };
    for (const [key, field] of Object.entries(fields)) {
      if (document.activeElement !== field) field.value = String(point[key]);
      field.disabled = !frame;
    }
    const count = sprite.selected.size;
    allSelected.label.classList.toggle('hidden', count < 2);
    allSelected.text.textContent = tn('viewer.applyToSelected', count);
    showKeyPointButtons();
  }

  function showKeyPointButtons() {
    applyButton.disabled = !pending || archive.busy > 0;
    resetButton.disabled = !pending;
  }

  function show() {
    showStage();
    showFacts();
    showKeyPointFields();
  }

  // Saves the key point (and frame size) of the frame shown, or moves every
  // selected frame by the same amount.
  async function applyKeyPoint() {
    const frame = shownFrame();
    if (!pending || !frame) return;
    await announce(t('status.saving', { name: archive.name }));
    const several = sprite.selected.size > 1 && allSelected.input.checked;
    let ok;
    if (several) {
      const list = [...sprite.selected].sort((a, b) => a - b).join(',');
      const moved = call('zanka_ModifyCoords', archive.key, entryRef(entry), list,
        pending.x - frame.x, pending.y - frame.y, 0, 0, 'XYR');
      const sized = pending.width === frame.frameWidth && pending.height === frame.frameHeight ? moved
        : moved && call('zanka_ModifyCoords', archive.key, entryRef(entry), list, 0, 0, pending.width, pending.height, 'WH');
      ok = sized;
    } else {
      ok = call('zanka_ModifyCoords', archive.key, entryRef(entry), String(current()),
        pending.x, pending.y, pending.width, pending.height, 'XYWH');
    }
    if (ok !== true) {
      reportError(t('viewer.keyPointFailed', { reason: callReason(ok) }));
      return;
    }
    pending = null;
    reportDone(t('viewer.keyPointSaved'));
    afterEdit();
  }

  // Dragging the picture on the key point canvas moves the key point.
  img.addEventListener('pointerdown', (event) => {
    if (!render.canvas || render.grid || event.button !== 0) return;
    const frame = shownFrame();
    if (!frame) return;
    event.preventDefault();
    img.setPointerCapture(event.pointerId);
    img.classList.add('dragging');
    const start = { ...keyPoint(frame) };
    const from = { x: event.clientX, y: event.clientY };
    const s = scale();
    const move = (e) => {
      pending = { ...start, x: start.x + Math.round((e.clientX - from.x) / s), y: start.y + Math.round((e.clientY - from.y) / s) };
      showStage();
      showKeyPointFields();
    };
    const up = () => {
      img.classList.remove('dragging');
      img.removeEventListener('pointermove', move);
      img.removeEventListener('pointerup', up);
      if (pending && pending.x === frame.x && pending.y === frame.y && pending.width === frame.frameWidth &&
          pending.height === frame.frameHeight) pending = null;
      showKeyPointButtons();
    };
    img.addEventListener('pointermove', move);
    img.addEventListener('pointerup', up);
  });
  img.addEventListener('load', () => { if (render.grid || render.zoom === 0) showStage(); });
  img.addEventListener('error', () => {
    if (!img.src) return;
    const note = h('div.failed', { text: t('viewer.renderFailed') });
    failure = { url: img.dataset.url, note };
    fill(canvas, note);
    whyNotDrawn(img.src).then((reason) => {
      if (reason) note.textContent = t('viewer.renderFailedWhy', { reason });
    });
  });

  stage.addEventListener('keydown', (event) => {
    const keys = { ArrowRight: () => step(1), ArrowLeft: () => step(-1), Home: () => go(0), End: () => go(frames.length - 1),
      Escape: () => onLeave(),
      '+': () => zoomBy(1), '=': () => zoomBy(1), '-': () => zoomBy(-1), 0: () => setZoom(0), 1: () => setZoom(1),
      ' ': () => (playing ? stopPlaying() : startPlaying()) };
    if (!(event.key in keys)) return;
    event.preventDefault();
    keys[event.key]();
  });
  stage.addEventListener('wheel', (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    zoomBy(event.deltaY < 0 ? 1 : -1);
  }, { passive: false });

  const resize = new ResizeObserver(() => { if (render.zoom === 0) showStage(); });
  resize.observe(stage);
  const stop = on('frames', () => {
    if (!playing) show();
  });
  show();

  return {
    element,
    focus: () => stage.focus(),
    dispose() {
      clearInterval(playing);
      resize.disconnect();
      stop();
    },
  };
}

function checkbox(text, checked, change) {
  const input = h('input', { type: 'checkbox', checked });
  const span = h('span', { text });
  const label = h('label.check', null, input, span);
  input.addEventListener('change', () => change(input.checked));
  return { label, input, text: span };
}

function numberField(min) {
  return h('input.field', { type: 'number', step: 1, min: min === undefined ? undefined : min, style: { height: '28px' } });
}

function labelled(text, field) {
  return h('label', { style: { display: 'flex', flexDirection: 'column', gap: '3px', fontSize: '11px', color: 'var(--muted)' } },
    text, field);
}

function hexOf(rgb) {
  return `#${(rgb & 0xffffff).toString(16).padStart(6, '0')}`;
}
