// The questions a running operation asks when a step fails, and how the
// user's choice becomes the answer the operation waits for.
//
// An operation waits for its answer while the question is open, so the
// question has to be answered within the report's own call: it is shown with
// the program's message box ("messageBox"), which answers synchronously.

import { call } from './native.js';
import { sayReasons } from './reasons.js';
import { t } from './text.js';

// Button sets of the message box and the ids it answers.
const MB_ABORTRETRYIGNORE = 0x2;
const MB_YESNOCANCEL = 0x3;
const MB_RETRYCANCEL = 0x5;
const MB_ICONWARNING = 0x30;
const MB_DEFBUTTON2 = 0x100;
const ID_CANCEL = 2;
const ID_ABORT = 3;
const ID_RETRY = 4;
const ID_IGNORE = 5;
const ID_YES = 6;
const ID_NO = 7;

// Answers of the operations: 2 tries the step again, 1 leaves the item
// out, 0 goes on, -1 ends the operation as a failure.
const RETRY = 2;
export const SKIP = 1;
const GO_ON = 0;
export const STOP = -1;
// Not an answer of the operations: the user leaves this item out and every
// later one that fails the same way. The asking page answers SKIP for it.
export const SKIP_ALL = 'skip-all';
// Goes on, and the operation takes the same answer for every later question
// of the kind without asking (where the operation offers it).
export const GO_ON_ALL = 3;

const Q1 = 0x10000001;
export const Q2 = 0x10000002;
const Q3 = 0x10000003;

// What each question means and which choices it offers. Keys are the
// operation's name and the question's status; a key ending in ":frame" is
// the question's meaning when it names a frame in its index (a merge asks
// with one code about a source and about one frame of it). Each text may
// use {target}, {subject}, {frame} (the report's frame, counted from 1) and
// {reason} (the program's reason, which a text without it gets on a line of
// its own), and what the asking page adds.
const QUESTIONS = {
  [`ExtractPicture:${Q1}`]: { text: 'question.writePicture', choices: 'retry-stop' },
  [`ExtractPicture:${Q2}`]: { text: 'question.frameNotDrawn', choices: 'skip-frames-stop', reason: true },
  [`ExtractGIF:${Q2}`]: { text: 'question.gifFrameNotDrawn', choices: 'leave-frames-stop', reason: true },
  [`ExtractSubFiles:${Q1}`]: { text: 'question.createFile', choices: 'retry-skip-stop' },
  [`ExtractSubFiles:${Q2}`]: { text: 'question.entryOutside', choices: 'skip-all-stop', reason: true },
  [`ReplaceSubFile:${Q1}`]: { text: 'question.tempFile', choices: 'retry-stop' },
  [`ReplaceSubFile:${Q2}`]: { text: 'question.openReplacement', choices: 'retry-stop' },
  [`ReplaceVROFile:${Q1}`]: { text: 'question.backup', choices: 'retry-stop' },
  [`ReplaceVROFile:${Q2}`]: { text: 'question.swap', choices: 'retry-stop' },
  [`ReplaceVROFile:${Q3}`]: { text: 'question.reopen', choices: 'retry-stop' },
  [`MergeImg:${Q1}`]: { text: 'question.mergeSource', choices: 'retry-skip-stop' },
  [`MergeImg:${Q1}:frame`]: { text: 'question.mergeFrame', choices: 'retry-leave-stop' },
  [`MergeImg:${Q2}`]: { text: 'question.mergeFrameCount', choices: 'all-one-stop' },
  [`ModifyTextures:${Q1}`]: { text: 'question.picture', choices: 'retry-import-stop', reason: true },
  [`TryUnpackFromFile:${Q2}`]: { text: 'question.createFile', choices: 'retry-skip-stop' },
  [`TryUnpackFromFile:${Q3}`]: { text: 'question.unpack', choices: 'retry-skip-stop' },
};

const RETRY_SKIP_STOP_BUTTONS = { style: MB_ABORTRETRYIGNORE, answers: { [ID_ABORT]: STOP, [ID_RETRY]: RETRY, [ID_IGNORE]: SKIP } };
const RETRY_STOP_BUTTONS = { style: MB_RETRYCANCEL | MB_DEFBUTTON2, answers: { [ID_RETRY]: RETRY, [ID_CANCEL]: STOP } };

// Leaving out every such item is the default: nothing asks again.
const SKIP_ALL_BUTTONS = { style: MB_YESNOCANCEL, answers: { [ID_YES]: SKIP_ALL, [ID_NO]: SKIP, [ID_CANCEL]: STOP } };

// The default button (taken by Enter, and by a run without anyone to ask)
// never tries again, so that nothing can loop unattended: Abort, Cancel, or
// Yes where going on without asking again is the operation's own default.
const BUTTONS = {
  'retry-skip-stop': RETRY_SKIP_STOP_BUTTONS,
  'retry-leave-stop': RETRY_SKIP_STOP_BUTTONS,
  'skip-all-stop': SKIP_ALL_BUTTONS,
  'skip-frames-stop': SKIP_ALL_BUTTONS,
  'leave-frames-stop': SKIP_ALL_BUTTONS,
  'retry-stop': RETRY_STOP_BUTTONS,
  'retry-import-stop': RETRY_STOP_BUTTONS,
  // Going on with every such item is the default: nothing asks again.
  'all-one-stop': { style: MB_YESNOCANCEL, answers: { [ID_YES]: GO_ON_ALL, [ID_NO]: GO_ON, [ID_CANCEL]: STOP } },
};

export function questionOf(operation, status, index = -1) {
  return (index >= 0 && QUESTIONS[`${operation}:${status}:frame`]) || QUESTIONS[`${operation}:${status}`] ||
    { text: 'question.unknown', choices: 'retry-stop' };
}

export function styleOf(choices) {
  return BUTTONS[choices].style | MB_ICONWARNING;
}

// The answer for the message box's button id; an answer the box could not
// give (no window, no message box) stops the operation.
export function answerOf(choices, buttonId) {
  const answer = BUTTONS[choices].answers[buttonId];
  return answer === undefined ? STOP : answer;
}

// Asks the user about a failed step of an operation, saying why it failed.
// target: the report's target as text (a path, or for a merge the source
// line); subject: the item as the user knows it; more: further values of
// the question's text. Answers the operation's answer, or SKIP_ALL where
// the question offers it.
export function askQuestion(report, target = report.target, subject = report.subject, more = {}) {
  const question = questionOf(report.operation, report.status, report.index);
  const reason = sayReasons(report.reason);
  const lines = [t(question.text, { target, subject, reason, frame: report.index + 1, ...more })];
  if (reason && !question.reason) lines.push(t('question.reason', { reason }));
  lines.push('', t(`question.choices.${question.choices}`));
  const button = call('messageBox', lines.join('\n'), t('question.caption'), styleOf(question.choices));
  return answerOf(question.choices, button);
}

// Asks an extraction's questions (askQuestion, the item named by subject)
// and keeps what a run of them needs: after SKIP_ALL every later question
// of the kind it was offered for (status Q2) is answered SKIP without
// asking. Counts the items left out (skipped; alike: those of that kind)
// and whether the user chose to stop.
export function skippingAsker() {
  let skipAlike = false;
  const asker = {
    skipped: 0,
    alike: 0,
    stopped: false,
    ask(report, subject) {
      const ofKind = report.status === Q2;
      let answer = ofKind && skipAlike ? SKIP : askQuestion(report, report.target, subject);
      if (answer === SKIP_ALL) {
        skipAlike = true;
        answer = SKIP;
      }
      if (answer === SKIP) {
        asker.skipped++;
        if (ofKind) asker.alike++;
      }
      if (answer === STOP) asker.stopped = true;
      return answer;
    },
  };
  return asker;
}
