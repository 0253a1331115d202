// Why a worker's work did not succeed, in the user's words: the program's
// refusal, a cancel, or the meaning of the worker's exit code.

import { hasText, t } from './text.js';

// result: what tasks.runWorker answers. operation: the worker's operation
// name ("ExtractSubFiles", "ReplaceSubFile", ...).
export function workerReason(operation, result) {
  if (result.refused) return result.missing ? t('reason.unavailable') : t('reason.refusedWorker');
  if (result.cancelled) return t('reason.cancelled');
  const key = `reason.${operation}.${result.code}`;
  return hasText(key) ? t(key) : t('reason.code', { code: result.code });
}

// Why an immediate function answered no: it is missing, or it refused.
export function callReason(result) {
  return result === undefined ? t('reason.unavailable') : t('reason.refused');
}
