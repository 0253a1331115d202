// A scrolling list of rows that keeps only the rows in sight (and a few
// around them) in the page, so that lists of many thousand entries scroll
// as smoothly as short ones. Rows are of one height, or, in a measured
// list, as tall as their content needs (at least that height): each row is
// measured once it is shown, and rows not shown yet count as one height.

import { h } from './dom.js';

export class VirtualList {
  // createRow(): a new row element; renderRow(row, index): fills it.
  constructor({ className = '', rowHeight, createRow, renderRow, overscan = 8, measured = false }) {
    this.rowHeight = rowHeight;
    this.createRow = createRow;
    this.renderRow = renderRow;
    this.overscan = overscan;
    this.count = 0;
    this.active = new Map();
    this.pool = [];
    // Measured lists: the height of each row measured so far, and the top
    // of each row (and the end of the last) worked out from them.
    this.heights = measured ? [] : null;
    this.tops = null;
    this.width = -1;
    this.spacer = h('div.spacer');
    this.element = h(`div.vlist${className ? `.${className}` : ''}`, { tabIndex: 0 }, this.spacer);
    this.element.addEventListener('scroll', () => this.update());
    new ResizeObserver(() => this.resized()).observe(this.element);
  }

  setCount(count) {
    this.count = count;
    if (this.heights) this.heights.length = Math.min(this.heights.length, count);
    this.tops = null;
    this.spacer.style.height = `${this.top(count)}px`;
    this.refresh();
  }

  setRowHeight(rowHeight) {
    if (rowHeight === this.rowHeight) return;
    this.rowHeight = rowHeight;
    this.setCount(this.count);
  }

  // Where row index begins (index = count: where the list ends).
  top(index) {
    if (!this.heights) return index * this.rowHeight;
    if (!this.tops) {
      this.tops = new Float64Array(this.count + 1);
      for (let i = 0; i < this.count; i++) this.tops[i + 1] = this.tops[i] + this.heightOf(i);
    }
    return this.tops[index];
  }

  heightOf(index) {
    return this.heights?.[index] || this.rowHeight;
  }

  // The row at height y of the list (the last one below its end).
  indexAt(y) {
    if (!this.heights) return Math.floor(y / this.rowHeight);
    let low = 0;
    let high = this.count;
    while (high - low > 1) {
      const middle = (low + high) >> 1;
      if (this.top(middle) <= y) low = middle;
      else high = middle;
    }
    return low;
  }

  // Fills every row in sight again (after the items or their state
  // changed). Each row keeps its place, so what it shows (a picture that
  // has loaded) is not swapped with another row's.
  refresh() {
    for (const [index, row] of this.active) {
      if (index >= this.count) this.release(index, row);
      else this.fillRow(row, index);
    }
    this.update();
  }

  release(index, row) {
    this.active.delete(index);
    row.remove();
    this.pool.push(row);
  }

  // A measured list measures its rows again at a new width, where their
  // text wraps anew.
  resized() {
    if (this.heights && this.element.clientWidth !== this.width) {
      this.width = this.element.clientWidth;
      this.heights.length = 0;
      this.tops = null;
      this.spacer.style.height = `${this.top(this.count)}px`;
      for (const [index, row] of this.active) this.fillRow(row, index);
    }
    this.update();
  }

  update() {
    // Rows measured taller than thought move those below them and may leave
    // room for more: a few rounds settle it.
    for (let round = 0; round < 4 && this.place(); round++);
  }

  // Puts the rows in sight in place; true when a measured row's height
  // changed (and the rows were moved for it).
  place() {
    const height = this.element.clientHeight || 600;
    const top = this.element.scrollTop;
    const first = Math.max(0, this.indexAt(top) - this.overscan);
    const last = Math.min(this.count - 1, this.indexAt(top + height) + this.overscan);
    for (const [index, row] of this.active) {
      if (index < first || index > last) this.release(index, row);
    }
    for (let index = first; index <= last; index++) {
      if (this.active.has(index)) continue;
      const row = this.pool.pop() || this.makeRow();
      this.fillRow(row, index);
      this.element.append(row);
      this.active.set(index, row);
    }
    return this.heights ? this.measure() : false;
  }

  measure() {
    let changed = false;
    for (const [index, row] of this.active) {
      const measured = Math.max(this.rowHeight, row.offsetHeight);
      if (measured === this.heightOf(index)) continue;
      this.heights[index] = measured;
      changed = true;
    }
    if (!changed) return false;
    this.tops = null;
    this.spacer.style.height = `${this.top(this.count)}px`;
    for (const [index, row] of this.active) row.style.transform = `translateY(${this.top(index)}px)`;
    return true;
  }

  fillRow(row, index) {
    row.dataset.index = String(index);
    row.style.transform = `translateY(${this.top(index)}px)`;
    if (this.heights) row.style.minHeight = `${this.rowHeight}px`;
    else row.style.height = `${this.rowHeight}px`;
    this.renderRow(row, index);
  }

  makeRow() {
    const row = this.createRow();
    row.classList.add('row');
    if (this.heights) row.style.height = 'auto';
    return row;
  }

  // The row index under an event, or -1.
  indexOf(event) {
    const row = event.target.closest('.row');
    return row && this.element.contains(row) ? Number(row.dataset.index) : -1;
  }

  // Scrolls just enough to show a row.
  reveal(index) {
    if (index < 0 || index >= this.count) return;
    const top = this.top(index);
    const bottom = top + this.heightOf(index);
    const view = this.element;
    if (top < view.scrollTop) view.scrollTop = top;
    else if (bottom > view.scrollTop + view.clientHeight) view.scrollTop = bottom - view.clientHeight;
  }

  rowsInView() {
    return Math.max(1, Math.floor(this.element.clientHeight / this.rowHeight));
  }
}
