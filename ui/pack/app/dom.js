// Building elements. Every text that comes from an archive, a file or the
// program goes into the page as a text node (textContent), never as markup:
// there is no innerHTML anywhere in this interface.

// h('div.row.selected', { title: 'x', onclick: f }, 'text', child, [more])
// The tag may carry classes after dots. Props: class (string), text, title,
// style (object), dataset (object), attrs (object of attributes), on* (event
// handlers), and any other key is set as a property. Children: strings and
// numbers become text nodes; null, undefined and false are skipped; arrays
// are flattened.
export function h(tag, props, ...children) {
  const [name, ...classes] = tag.split('.');
  const element = document.createElement(name || 'div');
  if (classes.length) element.className = classes.join(' ');
  if (props) applyProps(element, props);
  append(element, children);
  return element;
}

function applyProps(element, props) {
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (key === 'class') {
      if (value) element.classList.add(...String(value).split(/\s+/).filter(Boolean));
    } else if (key === 'text') {
      element.textContent = String(value);
    } else if (key === 'style') {
      Object.assign(element.style, value);
    } else if (key === 'dataset') {
      Object.assign(element.dataset, value);
    } else if (key === 'attrs') {
      for (const [name, attr] of Object.entries(value)) {
        if (attr !== undefined && attr !== null && attr !== false) element.setAttribute(name, attr === true ? '' : String(attr));
      }
    } else if (key.startsWith('on') && typeof value === 'function') {
      element.addEventListener(key.slice(2).toLowerCase(), value);
    } else {
      element[key] = value;
    }
  }
}

export function append(parent, children) {
  for (const child of children.flat(Infinity)) {
    if (child === null || child === undefined || child === false) continue;
    parent.append(child instanceof Node ? child : document.createTextNode(String(child)));
  }
  return parent;
}

// Replaces every child of parent.
export function fill(parent, ...children) {
  parent.replaceChildren();
  return append(parent, children);
}

// A text node's worth of the given value, for places that set text often.
export function setText(element, value) {
  const text = value === undefined || value === null ? '' : String(value);
  if (element.textContent !== text) element.textContent = text;
}

export function toggleClass(element, name, on) {
  if (element.classList.contains(name) !== Boolean(on)) element.classList.toggle(name, Boolean(on));
}

// Calls handler when pointer and keyboard focus leave both the element and
// the ignore list; answers the function that stops listening.
export function onOutside(element, handler, ignore = []) {
  const listener = (event) => {
    if (element.contains(event.target)) return;
    if (ignore.some((other) => other && other.contains(event.target))) return;
    handler(event);
  };
  document.addEventListener('pointerdown', listener, true);
  return () => document.removeEventListener('pointerdown', listener, true);
}

export const layers = () => document.getElementById('layers');

// Resolves once the page has drawn what changed before the call: for work
// that holds the page (a system dialog, a call that rewrites an archive),
// which would otherwise start over a picture that is no longer true.
export function afterPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}
