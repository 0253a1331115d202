// The interface's icons: line drawings on a 24 x 24 grid, built as SVG
// elements from the path data below.

const SVG = 'http://www.w3.org/2000/svg';

const CIRCLE = (x, y, r) => `M${x + r} ${y}a${r} ${r} 0 1 1-${2 * r} 0a${r} ${r} 0 1 1 ${2 * r} 0z`;
const FILE = ['M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z', 'M14 3v5h5'];
const LENS = [CIRCLE(11, 11, 6), 'M20 20l-4.5-4.5'];
const TRAY = 'M4 16v2.5A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5V16';

const PATHS = {
  folderOpen: ['M4 20h14.5a2 2 0 0 0 1.9-1.4l2.1-7A1.5 1.5 0 0 0 21 9.5H8.2a2 2 0 0 0-1.9 1.4L4 20z',
    'M4 20a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h4.2l2.3 2.5H18a2 2 0 0 1 2 2v1'],
  folder: ['M3 7.5A2.5 2.5 0 0 1 5.5 5h3.7l2.3 2.5h7A2.5 2.5 0 0 1 21 10v7.5a2.5 2.5 0 0 1-2.5 2.5h-13A2.5 2.5 0 0 1 3 17.5z'],
  archive: ['M3.5 7.5 12 3l8.5 4.5v9L12 21l-8.5-4.5z', 'M3.5 7.5 12 12l8.5-4.5', 'M12 12v9'],
  package: ['M12 3 3.5 7.5v9L12 21l8.5-4.5v-9z', 'M7.8 5.3l8.5 4.5', 'M3.5 7.5 12 12l8.5-4.5', 'M12 12v9'],
  file: FILE,
  fileText: [...FILE, 'M9 13h6', 'M9 17h6'],
  filePlus: [...FILE, 'M12 11v6', 'M9 14h6'],
  image: ['M6 4h12a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z', CIRCLE(9, 9, 1.5),
    'M20 15l-4.5-4.5L6 20'],
  music: ['M9 18V5l11-2v13', CIRCLE(6, 18, 3), CIRCLE(17, 16, 3)],
  volume: ['M11 5 6 9H3v6h3l5 4z', 'M15.5 8.5a5 5 0 0 1 0 7', 'M18.5 5.5a9 9 0 0 1 0 13'],
  list: ['M9 6h11', 'M9 12h11', 'M9 18h11', 'M4.5 6h.01', 'M4.5 12h.01', 'M4.5 18h.01'],
  extract: ['M12 4v11', 'M7.5 10.5 12 15l4.5-4.5', TRAY],
  import: ['M12 15V4', 'M7.5 8.5 12 4l4.5 4.5', TRAY],
  cloud: ['M7 18a4.5 4.5 0 0 1-.5-9A6 6 0 0 1 18 8.5a4 4 0 0 1 .5 8', 'M12 12v8', 'M9 17l3 3 3-3'],
  trash: ['M4 7h16', 'M10 11v6', 'M14 11v6', 'M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12',
    'M9 7V4.5A1.5 1.5 0 0 1 10.5 3h3A1.5 1.5 0 0 1 15 4.5V7'],
  edit: ['M4 20h4L18.5 9.5a2.8 2.8 0 0 0-4-4L4 16z', 'M13.5 6.5l4 4'],
  replace: ['M20 11a8 8 0 0 0-14.6-4.5L4 8', 'M4 4v4h4', 'M4 13a8 8 0 0 0 14.6 4.5L20 16', 'M20 20v-4h-4'],
  plus: ['M12 5v14', 'M5 12h14'],
  minus: ['M5 12h14'],
  close: ['M6 6l12 12', 'M18 6 6 18'],
  minimize: ['M6 12h12'],
  maximize: ['M6.5 6.5h11v11h-11z'],
  search: LENS,
  zoomIn: [...LENS, 'M11 8v6', 'M8 11h6'],
  zoomOut: [...LENS, 'M8 11h6'],
  fit: ['M4 9V5.5A1.5 1.5 0 0 1 5.5 4H9', 'M15 4h3.5A1.5 1.5 0 0 1 20 5.5V9', 'M20 15v3.5a1.5 1.5 0 0 1-1.5 1.5H15',
    'M9 20H5.5A1.5 1.5 0 0 1 4 18.5V15'],
  arrowUp: ['M12 19V5', 'M6 11l6-6 6 6'],
  arrowDown: ['M12 5v14', 'M6 13l6 6 6-6'],
  chevronLeft: ['M15 6l-6 6 6 6'],
  chevronRight: ['M9 6l6 6-6 6'],
  chevronDown: ['M6 9l6 6 6-6'],
  first: ['M17 6l-6 6 6 6', 'M7 6v12'],
  last: ['M7 6l6 6-6 6', 'M17 6v12'],
  play: ['M7 5v14l12-7z'],
  pause: ['M8 5v14', 'M16 5v14'],
  stop: ['M6.5 6.5h11v11h-11z'],
  repeat: ['M17 2l3 3-3 3', 'M4 11V9a4 4 0 0 1 4-4h12', 'M7 22l-3-3 3-3', 'M20 13v2a4 4 0 0 1-4 4H4'],
  palette: ['M12 3a9 9 0 1 0 0 18c1.1 0 1.8-.8 1.8-1.8 0-.5-.2-.9-.5-1.2-.3-.3-.5-.7-.5-1.2 0-1 .8-1.8 1.8-1.8H17a4 4 0 0 0 4-4C21 6.6 17 3 12 3z',
    'M7.5 11.5h.01', 'M10 7.5h.01', 'M14.5 7.5h.01', 'M17 11h.01'],
  grid: ['M4 4h6v6H4z', 'M14 4h6v6h-6z', 'M4 14h6v6H4z', 'M14 14h6v6h-6z'],
  crosshair: ['M12 3v5', 'M12 16v5', 'M3 12h5', 'M16 12h5', CIRCLE(12, 12, 3)],
  merge: ['M6 4v16', 'M6 8c0 4 4 6 12 6', 'M15 11l3 3-3 3'],
  check: ['M5 12.5l4.5 4.5L19 7.5'],
  alert: ['M10.3 4.2 2.9 17a2 2 0 0 0 1.7 3h14.8a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z', 'M12 9.5v4', 'M12 17h.01'],
  info: [CIRCLE(12, 12, 9), 'M12 11v5', 'M12 8h.01'],
  panel: ['M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z', 'M15 4v16', 'M17.5 8h.01'],
  error: [CIRCLE(12, 12, 9), 'M15 9l-6 6', 'M9 9l6 6'],
  help: [CIRCLE(12, 12, 9), 'M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6V14', 'M12 17h.01'],
  film: ['M5 4h14a1 1 0 0 1 1 1v14a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z', 'M8 4v16', 'M16 4v16', 'M4 8h4',
    'M4 12h4', 'M4 16h4', 'M16 8h4', 'M16 12h4', 'M16 16h4'],
  link: ['M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1', 'M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1'],
  lock: ['M6 11h12v9H6z', 'M8.5 11V8a3.5 3.5 0 0 1 7 0v3'],
  save: ['M5 4h11l4 4v11a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1z', 'M8 4v5h7V4', 'M8 20v-6h8v6'],
  verify: ['M12 3l7.5 3v5.5c0 4.5-3.2 8.2-7.5 9.5-4.3-1.3-7.5-5-7.5-9.5V6z', 'M8.5 12l2.5 2.5 4.5-5'],
  globe: [CIRCLE(12, 12, 9), 'M3 12h18', 'M12 3a14 14 0 0 1 0 18', 'M12 3a14 14 0 0 0 0 18'],
  sun: [CIRCLE(12, 12, 4), 'M12 2v2', 'M12 20v2', 'M4.9 4.9l1.4 1.4', 'M17.7 17.7l1.4 1.4', 'M2 12h2', 'M20 12h2',
    'M4.9 19.1l1.4-1.4', 'M17.7 6.3l1.4-1.4'],
  moon: ['M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5z'],
  keyboard: ['M4 6h16a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1z', 'M7 10h.01', 'M11 10h.01',
    'M15 10h.01', 'M17 14H7'],
  glow: ['M12 3v4', 'M12 17v4', 'M3 12h4', 'M17 12h4', 'M6 6l2.5 2.5', 'M15.5 15.5 18 18', 'M6 18l2.5-2.5',
    'M15.5 8.5 18 6'],
  more: [CIRCLE(6, 12, 1.2), CIRCLE(12, 12, 1.2), CIRCLE(18, 12, 1.2)],
  tasks: ['M4 6h10', 'M4 12h16', 'M4 18h7'],
};

function svg(name, attrs) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attrs)) element.setAttribute(key, value);
  return element;
}

export function icon(name, size) {
  const root = svg('svg', { viewBox: '0 0 24 24', class: 'icon', 'aria-hidden': 'true' });
  if (size) {
    root.setAttribute('width', size);
    root.setAttribute('height', size);
    root.style.width = `${size}px`;
    root.style.height = `${size}px`;
  }
  for (const d of PATHS[name] || PATHS.file) root.append(svg('path', { d }));
  return root;
}

// The program's mark: a carved "Z" on a rounded tile.
export function logo() {
  const root = svg('svg', { viewBox: '0 0 24 24', class: 'logo', 'aria-hidden': 'true' });
  const defs = svg('defs', {});
  const gradient = svg('linearGradient', { id: 'logo-fill', x1: '0', y1: '0', x2: '1', y2: '1' });
  gradient.append(svg('stop', { offset: '0', 'stop-color': '#6aa8ff' }), svg('stop', { offset: '1', 'stop-color': '#7a5cff' }));
  defs.append(gradient);
  root.append(defs, svg('rect', { width: '24', height: '24', rx: '6', fill: 'url(#logo-fill)' }),
    svg('path', { d: 'M7.5 7.5h9l-9 9h9', fill: 'none', stroke: '#fff', 'stroke-width': '2.3',
      'stroke-linecap': 'round', 'stroke-linejoin': 'round' }));
  return root;
}
