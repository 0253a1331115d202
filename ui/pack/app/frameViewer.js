// One frame at a time: zoom, palette, the rendering effects of the
// extraction options (glow, colour multiply, palette grid), the key point
// canvas (where the frame sits against its key point, which can be dragged
// and saved), stepping through frames and an animated preview of them all.

import { h, fill, setText } from './dom.js';
import { emit, on } from './events.js';
import { icon } from './icons.js';
import { runCommand } from './commands.js';
import { dialogOpen } from './dialogs.js';
import { menuOpen } from './menus.js';
import { whyNotDrawn } from './frameUrl.js';
import { resolveFrame } from './listing.js';
import { pictureOf, renderOptions, setCurrentFrame, spriteState } from './spriteState.js';
import { announce, reportDone, reportError } from './status.js';
import { callReason } from './reasons.js';
import { confirmLeave, keyPointDraft, setKeyPointDraft, writeKeyPoint } from './unapplied.js';
import { pixelFormatWords } from './pixelFormats.js';
import { formatNumber, t, tn, words } from './text.js';

const ZOOMS = [0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 16];
const FPS = [5, 8, 10, 12, 15, 20, 25, 30];
const GRID = { width: 2000, height: 2000, gap: 4 };

export function frameViewer({ archive, entry, frames, palettes, afterEdit, onLeave }) {
  const render = renderOptions(archive);
  const sprite = spriteState(archive, entry);
  let playing = null;
  // The picture that could not be drawn and what stands in its place:
  // { url, text }, or null.
  let failure = null;
  const preload = new Map();

  const img = h('img', { alt: '', draggable: false });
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
  // The button that shows the panel over the picture when the pane is too
  // narrow for both (fold below).
  const panelButton = h('button.icon-button.panel-button', { type: 'button', title: t('viewer.showPanel'),
    attrs: { 'aria-expanded': 'false' }, onclick: () => setPanelOpen(!element.classList.contains('panel-open')) },
  icon('panel'));
  const zoom = h('div.zoom', null,
    navButton('zoomOut', t('viewer.zoomOut'), () => zoomBy(-1)),
    zoomValue,
    navButton('zoomIn', t('viewer.zoomIn'), () => zoomBy(1)),
    navButton('fit', t('viewer.fit'), () => setZoom(0)));

  // The panel beside the picture
  const facts = h('dl.facts');
  const paletteSelect = h('select.field', { attrs: { 'aria-label': t('viewer.palette') } },
    palettes.map((colours, i) => h('option', { value: String(i), text: t('viewer.paletteItem', { number: i + 1, colours: tn('palette.colours', colours.length) }) })));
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
  const allSelected = checkbox('', keyPointDraft(archive, entry)?.several || false, () => {
    const draft = pending();
    if (draft) setPending(draft);
  });
  const applyButton = h('button.button.small.primary', { type: 'button', text: t('viewer.applyKeyPoint'), onclick: applyKeyPoint });
  const resetButton = h('button.button.small', { type: 'button', text: t('button.reset'), onclick: () => { setPending(null); show(); } });
  for (const field of Object.values(fields)) field.addEventListener('input', () => {
    setPending({ x: Number(fields.x.value) | 0, y: Number(fields.y.value) | 0, width: Number(fields.width.value) >>> 0, height: Number(fields.height.value) >>> 0 });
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

  const element = h('div.viewer', null, h('div.stage-wrap', null, zoom, stage), nav, panel);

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

  // The frame controls keep to one line: where the pane cannot hold them
  // beside the panel, the panel folds away behind its button at their end.
  function fold() {
    const width = element.clientWidth;
    if (!width) return;
    const panelWidth = parseFloat(getComputedStyle(element).getPropertyValue('--frame-panel')) || 0;
    const folded = width - panelWidth < controlsWidth();
    element.classList.toggle('folded', folded);
    if (folded) {
      if (panelButton.parentNode !== nav) nav.append(panelButton);
      return;
    }
    panelButton.remove();
    setPanelOpen(false);
  }

  // What the frame controls take on one line, the panel's button left out.
  function controlsWidth() {
    const style = getComputedStyle(nav);
    const shown = [...nav.children].filter((child) => child !== panelButton);
    const gap = parseFloat(style.columnGap) || 0;
    return shown.reduce((sum, child) => sum + child.getBoundingClientRect().width, 0) + gap * (shown.length - 1) +
      parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
  }

  function setPanelOpen(open) {
    element.classList.toggle('panel-open', open);
    panelButton.classList.toggle('active', open);
    panelButton.setAttribute('aria-expanded', String(open));
    panelButton.title = t(open ? 'viewer.hidePanel' : 'viewer.showPanel');
  }

  // The key point moved and not saved yet, of the frame shown: kept by
  // unapplied.js, so that leaving the frame, the entry or the program asks.
  function pending() {
    const draft = keyPointDraft(archive, entry);
    return draft && draft.frame === current() ? draft : null;
  }

  // point: { x, y, width, height } of the frame shown, or null.
  function setPending(point) {
    const frame = shownFrame();
    if (!point || !frame) {
      setKeyPointDraft(archive, entry, null);
      return;
    }
    const from = { x: frame.x, y: frame.y, width: frame.frameWidth, height: frame.frameHeight };
    const same = point.x === from.x && point.y === from.y && point.width === from.width && point.height === from.height;
    setKeyPointDraft(archive, entry, same ? null : {
      frame: current(), x: point.x, y: point.y, width: point.width, height: point.height, from,
      several: sprite.selected.size > 1 && allSelected.input.checked,
    });
  }

  // Another frame leaves an unsaved key point behind: asked first.
  async function leaveFrame() {
    return !keyPointDraft(archive, entry) || confirmLeave();
  }

  async function go(index) {
    if (!frames.length || !(await leaveFrame())) return;
    setCurrentFrame(archive, entry, Math.max(0, Math.min(frames.length - 1, index)));
  }

  async function step(delta) {
    if (!frames.length || !(await leaveFrame())) return;
    const order = playOrder();
    const at = order.indexOf(current());
    const next = order[(at + delta + order.length) % order.length];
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
    const draft = pending();
    if (draft) return draft;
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

  // What stands where the picture cannot: a box of its own, as wide as its
  // words need, not the frame's (which may be a pixel or two).
  function showFailure(text) {
    canvas.className = 'canvas failure';
    canvas.style.cssText = '';
    fill(canvas, h('div.failed', { text }));
  }

  function showStage() {
    const frame = shownFrame();
    const index = current();
    if (!frame) {
      showFailure(t('viewer.brokenLink'));
      return;
    }
    const grid = render.grid && palettes.length > 0;
    const url = pictureOf(archive, entry, index, grid ? { grid: GRID, palette: 0 } : {});
    // A picture that could not be drawn is not asked for again: what it
    // failed with stands in its place whenever its frame is shown.
    if (failure && failure.url === url) {
      showFailure(failure.text);
      return;
    }
    if (img.dataset.url !== url) {
      img.dataset.url = url;
      img.src = url;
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
    setText(where, frames.length ? t('viewer.where', { number: index + 1, count: frames.length }) : '');
    where.title = t('viewer.whereLong', { number: index + 1, count: frames.length });
    const rows = [];
    const add = (label, value) => rows.push(h('dt', { text: label }), h('dd', { text: value }));
    if (frame && frame.isLink) add(t('viewer.linkTo'), frame.link >= 0 ? `#${formatNumber(frame.link + 1)}` : '?');
    if (shown) {
      add(t('viewer.picture'), `${shown.width} × ${shown.height}`);
      add(t('viewer.keyPoint'), `${shown.x}, ${shown.y}`);
      add(t('viewer.frameSize'), `${shown.frameWidth} × ${shown.frameHeight}`);
      add(t('viewer.format'), pixelFormatWords(shown.colorFormat, shown.colorBits));
      add(t('viewer.dataSize'), formatNumber(shown.dataSize));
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
    applyButton.disabled = !pending() || archive.busy > 0;
    resetButton.disabled = !pending();
    // A key point moved and not saved shows on the button of a folded panel.
    panelButton.classList.toggle('pending', Boolean(pending()));
  }

  function show() {
    showStage();
    showFacts();
    showKeyPointFields();
  }

  // Saves the key point (and frame size) of the frame shown, or moves every
  // selected frame by the same amount.
  async function applyKeyPoint() {
    const draft = pending();
    if (!draft) return;
    await announce(words('status.saving', { name: archive.name }), archive);
    const ok = writeKeyPoint(archive, entry, draft);
    if (ok !== true) {
      reportError(words('viewer.keyPointFailed', { reason: callReason(ok) }), archive);
      return;
    }
    setKeyPointDraft(archive, entry, null);
    reportDone(words('viewer.keyPointSaved'), archive);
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
      setPending({ ...start, x: start.x + Math.round((e.clientX - from.x) / s), y: start.y + Math.round((e.clientY - from.y) / s) });
      showStage();
      showKeyPointFields();
    };
    const up = () => {
      img.classList.remove('dragging');
      img.removeEventListener('pointermove', move);
      img.removeEventListener('pointerup', up);
      showKeyPointButtons();
    };
    img.addEventListener('pointermove', move);
    img.addEventListener('pointerup', up);
  });
  img.addEventListener('load', () => { if (render.grid || render.zoom === 0) showStage(); });
  img.addEventListener('error', () => {
    if (!img.src) return;
    const failed = { url: img.dataset.url, text: t('viewer.renderFailed') };
    failure = failed;
    showFailure(failed.text);
    whyNotDrawn(img.src).then((reason) => {
      if (!reason) return;
      failed.text = t('viewer.renderFailedWhy', { reason });
      if (failure === failed) showStage();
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
  // Left and right step the frames wherever the keys are not taken: the
  // tabs, the entry list (which moves with up and down), the page itself.
  const stepKeys = (event) => {
    const delta = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
    if (!delta || event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    if (stage.contains(event.target) || /^(INPUT|TEXTAREA|SELECT)$/.test(event.target.tagName) || event.target.isContentEditable) return;
    if (dialogOpen() || menuOpen()) return;
    event.preventDefault();
    step(delta);
  };
  document.addEventListener('keydown', stepKeys);
  stage.addEventListener('wheel', (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    zoomBy(event.deltaY < 0 ? 1 : -1);
  }, { passive: false });

  // The viewer's width, and the frame number's (which grows with it), decide
  // whether the panel folds.
  const resize = new ResizeObserver((changes) => {
    if (changes.some((change) => change.target !== stage)) fold();
    if (render.zoom === 0) showStage();
  });
  resize.observe(element);
  resize.observe(where);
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
      document.removeEventListener('keydown', stepKeys);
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
