// The one door to the program's native functions (window.zan, declared by
// the extension script). Immediate functions answer at once; the worker
// functions are always started with a callback, so the window never waits
// for them, and come back here as promises.

export const FINAL = 0x20000000;
export const QUESTION = 0x10000000;

// Where a worker function's callback goes in its argument list.
export const CALLBACK = Symbol('callback');

// The answer to a progress report that goes on and lets the worker stop
// waiting for the answers to the progress reports that follow: they still
// come, each in turn, and the first -1 among them stops the worker a few
// items later. The page answers it when it has no use for an answer but
// going on or stopping, which spares each item a round trip.
export const GO_ON_UNATTENDED = 0x100;

export function has(name) {
  return Boolean(window.zan) && typeof window.zan[name] === 'function';
}

// Calls an immediate function; undefined when the program lacks it.
export function call(name, ...args) {
  if (!has(name)) return undefined;
  try {
    return window.zan[name](...args);
  } catch (error) {
    console.error(`${name} failed`, error);
    return undefined;
  }
}

export class WorkerRefused extends Error {
  constructor(name, missing) {
    super(missing ? `${name} is not available` : `${name} was refused`);
    this.missing = missing;
  }
}

// The exit code of a final report: the status without its final bit.
export function exitCode(status) {
  if (status === -1) return -1;
  return status & ~FINAL;
}

// Starts a worker function whose callback goes where CALLBACK stands in
// args. handlers.question(report) answers the integer a question waits
// for; handlers.progress(report) sees each progress report, and answers it
// only when it returns an integer (otherwise the report goes on
// unattended; the task's cancel() makes the next report answer -1). A
// report is the seven values of the program's record, then the program's
// reason (why a question's step failed, why the work failed) and the extras
// a question carries beyond its record (report.extras: the counts, sizes or
// digests that its words name). The promise gives { code, reason, extras }
// of the final report (its extras: what the worker tells of the whole work,
// such as the files an extraction wrote); it rejects with WorkerRefused when
// the program would not start the worker.
export function startWorker(name, args, handlers = {}) {
  const task = newTask();
  const callback = (operation, status, subject, index, target, done, total, reason = '', ...extras) => {
    const report = { operation, status, subject, index, target, done, total, reason, extras };
    if (status & FINAL) {
      task.finish({ code: exitCode(status), reason, extras });
      return 0;
    }
    if (status & QUESTION) {
      const answer = task.cancelled ? -1 : handlers.question ? handlers.question(report, task) : -1;
      return Number.isInteger(answer) ? answer : -1;
    }
    if (task.cancelled) return -1;
    const answer = handlers.progress ? handlers.progress(report, task) : undefined;
    return Number.isInteger(answer) ? answer : GO_ON_UNATTENDED;
  };
  const started = call(name, ...args.map((arg) => (arg === CALLBACK ? callback : arg)));
  if (started !== true) task.refuse(new WorkerRefused(name, started === undefined));
  return task;
}

// Starts the download worker ("addDownloadTask"); its reports carry nine
// values, and why a URL failed as a tenth. handlers.report(report, task)
// answers each one.
// The download worker sends no final report: the handler calls
// task.finish(0) once it has answered the last URL's end.
export function startDownload(urls, destinations, tag, handlers, userAgent = '') {
  const task = newTask();
  const callback = (reportTag, url, destination, position, count, received, length, seconds, state, reason = '') => {
    const report = { tag: reportTag, url, destination, position, count, received, length, seconds, state, reason };
    const answer = handlers.report(report, task);
    return Number.isInteger(answer) ? answer : 0;
  };
  const started = call('addDownloadTask', urls, destinations, tag, callback, userAgent);
  if (started !== true) task.refuse(new WorkerRefused('addDownloadTask', started === undefined));
  return task;
}

// A running worker as the page sees it: cancel() makes its next progress
// report answer -1; promise settles once, with finish() or refuse().
function newTask() {
  const task = { cancelled: false, finished: false };
  task.promise = new Promise((resolve, reject) => {
    task.finish = (code) => {
      if (task.finished) return;
      task.finished = true;
      resolve(code);
    };
    task.refuse = (error) => {
      task.finished = true;
      reject(error);
    };
  });
  task.cancel = () => { task.cancelled = true; };
  return task;
}
