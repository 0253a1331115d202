// A small publish/subscribe hub that ties the views to the model.
//
// Topics in use:
//   archives   the list of open archives changed
//   archive    the current archive changed, or its entries were read again
//   selection  the selected or current entry of the current archive changed
//   frames     the frame selection or the current frame changed
//   tasks      a task started, reported or ended
//   status     the status line changed
//   language   the interface language changed

const topics = new Map();

export function on(topic, handler) {
  if (!topics.has(topic)) topics.set(topic, new Set());
  topics.get(topic).add(handler);
  return () => topics.get(topic).delete(handler);
}

export function emit(topic, detail) {
  for (const handler of [...(topics.get(topic) || [])]) {
    try {
      handler(detail);
    } catch (error) {
      console.error(`handler of "${topic}" failed`, error);
    }
  }
}
