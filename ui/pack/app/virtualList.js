// A scrolling list of rows of one height that keeps only the rows in sight
// (and a few around them) in the page, so that lists of many thousand
// entries scroll as smoothly as short ones.

import { h } from './dom.js';

export class VirtualList {
  // createRow(): a new row element; renderRow(row, index): fills it.
  constructor({ className = '', rowHeight, createRow, renderRow, overscan = 8 }) {
    this.rowHeight = rowHeight;
    this.createRow = createRow;
    this.renderRow = renderRow;
    this.overscan = overscan;
    this.count = 0;
    this.active = new Map();
    this.pool = [];
    this.spacer = h('div.spacer');
    this.element = h(`div.vlist${className ? `.${className}` : ''}`, { tabIndex: 0 }, this.spacer);
    this.element.addEventListener('scroll', () => this.update());
    new ResizeObserver(() => this.update()).observe(this.element);
  }

  setCount(count) {
    this.count = count;
    this.spacer.style.height = `${count * this.rowHeight}px`;
    this.refresh();
  }

  setRowHeight(rowHeight) {
    if (rowHeight === this.rowHeight) return;
    this.rowHeight = rowHeight;
    this.setCount(this.count);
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

  update() {
    const height = this.element.clientHeight || 600;
    const top = this.element.scrollTop;
    const first = Math.max(0, Math.floor(top / this.rowHeight) - this.overscan);
    const last = Math.min(this.count - 1, Math.ceil((top + height) / this.rowHeight) + this.overscan);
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
  }

  fillRow(row, index) {
    row.dataset.index = String(index);
    row.style.transform = `translateY(${index * this.rowHeight}px)`;
    row.style.height = `${this.rowHeight}px`;
    this.renderRow(row, index);
  }

  makeRow() {
    const row = this.createRow();
    row.classList.add('row');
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
    const top = index * this.rowHeight;
    const view = this.element;
    if (top < view.scrollTop) view.scrollTop = top;
    else if (top + this.rowHeight > view.scrollTop + view.clientHeight) view.scrollTop = top + this.rowHeight - view.clientHeight;
  }

  rowsInView() {
    return Math.max(1, Math.floor(this.element.clientHeight / this.rowHeight));
  }
}
