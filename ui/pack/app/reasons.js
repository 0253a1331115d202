// Why something did not succeed, in the user's words: the program's own
// reason where it gave one (why an immediate function failed, why a
// worker's work failed), else the page's refusal, a cancel, or the meaning
// of the worker's exit code.

import { call } from './native.js';
import { hasText, t } from './text.js';

// A reason of the program, as a clause that ends the sentence.
function programReason(text) {
  return typeof text === 'string' && text ? `${text}.` : '';
}

// result: what tasks.runWorker answers. operation: the worker's operation
// name ("ExtractSubFiles", "ReplaceSubFile", ...).
export function workerReason(operation, result) {
  if (result.refused) return result.missing ? t('reason.unavailable') : t('reason.refusedWorker');
  if (result.cancelled) return t('reason.cancelled');
  const given = programReason(result.reason);
  if (given) return given;
  const key = `reason.${operation}.${result.code}`;
  return hasText(key) ? t(key) : t('reason.code', { code: result.code });
}

// Why an immediate function answered no: the program's reason for it (to
// be asked before any other call of the program), else that it is missing
// or refused.
export function callReason(result) {
  if (result === undefined) return t('reason.unavailable');
  return programReason(call('lastReason')) || t('reason.refused');
}
