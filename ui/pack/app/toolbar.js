// The toolbar: the common actions as buttons that follow whether they
// apply to what is selected.

import { h, fill } from './dom.js';
import { on } from './events.js';
import { icon } from './icons.js';
import { isEnabled, labelOf, runCommand } from './commands.js';
import { t } from './text.js';

// layout: groups of { id, short (text key of a shorter label), iconOnly }
// and the string 'spacer'.
export function mountToolbar(root, layout) {
  const buttons = [];
  const parts = [];
  layout.forEach((group, i) => {
    if (group === 'spacer') {
      parts.push(h('div.spacer'));
      return;
    }
    if (i > 0 && layout[i - 1] !== 'spacer') parts.push(h('div.separator'));
    parts.push(h('div.group', null, group.map((item) => {
      const label = item.short ? t(item.short) : labelOf(item.id);
      const button = h(`button.tool${item.iconOnly ? '.icon-only' : ''}`, {
        type: 'button',
        title: labelOf(item.id) + (item.keys ? `  (${item.keys})` : ''),
        onclick: () => runCommand(item.id),
      }, icon(item.icon), item.iconOnly ? null : h('span', { text: label }));
      buttons.push({ button, id: item.id });
      return button;
    })));
  });
  fill(root, parts);
  const update = () => {
    for (const { button, id } of buttons) button.disabled = !isEnabled(id);
  };
  for (const topic of ['archives', 'archive', 'selection', 'frames', 'tasks']) on(topic, update);
  update();
}
