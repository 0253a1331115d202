// The page's side of the worker calls: where the callback goes, and what
// it answers to progress reports, questions, a cancel and the final report.
import test from 'node:test';
import assert from 'node:assert';
import { CALLBACK, GO_ON_UNATTENDED, exitCode, startWorker, startDownload } from '../pack/app/native.js';

function program(answer) {
  const calls = [];
  globalThis.window = { zan: { zanka_ExtractSubFiles: (...args) => { calls.push(args); return answer; }, addDownloadTask: (...args) => { calls.push(args); return answer; } } };
  return calls;
}

test('reports, questions and the final report reach the handlers; a cancel answers the next report with -1', async () => {
  const calls = program(true);
  const seen = [];
  const task = startWorker('zanka_ExtractSubFiles', ['key', 'a,b', '/out', 'VRONAMEDIR', CALLBACK], {
    progress: (report) => { seen.push(['progress', report.done, report.total]); return report.done === 2 ? 1 : undefined; },
    question: (report) => { seen.push(['question', report.status, report.reason, report.extras]); return 2; },
  });
  const callback = calls[0][4];
  assert.strictEqual(typeof callback, 'function');
  assert.deepStrictEqual(calls[0].slice(0, 4), ['key', 'a,b', '/out', 'VRONAMEDIR']);
  // No answer of its own: the report goes on unattended.
  assert.strictEqual(callback('ExtractSubFiles', 0, 'a', -1, '/out/a', 1, 2, ''), GO_ON_UNATTENDED);
  assert.strictEqual(callback('ExtractSubFiles', 0, 'b', -1, '/out/b', 2, 2, ''), 1);
  assert.strictEqual(callback('ExtractSubFiles', 0x10000001, 'b', -1, '/out/b', 2, 2, 'disk full'), 2);
  // What a question carries beyond its record and reason follows them.
  assert.strictEqual(callback('ExtractSubFiles', 0x10000002, 'b', -1, '/out/b', 2, 2, '', 6, 'ABC'), 2);
  task.cancel();
  assert.strictEqual(callback('ExtractSubFiles', 0, 'b', -1, '/out/b', 2, 2, ''), -1);
  assert.strictEqual(callback('ExtractSubFiles', 0x10000001, 'b', -1, '/out/b', 2, 2, 'disk full'), -1);
  // What the worker tells after the reason comes with it.
  assert.strictEqual(callback('ExtractSubFiles', 0x20000002, 'a,b', -1, '/out', 1, 1, 'a file could not be written', 1), 0);
  assert.deepStrictEqual(await task.promise, { code: 2, reason: 'a file could not be written', extras: [1] });
  assert.deepStrictEqual(seen, [['progress', 1, 2], ['progress', 2, 2], ['question', 0x10000001, 'disk full', []],
    ['question', 0x10000002, '', [6, 'ABC']]]);
});

test('a question without a handler gives up; a refused or missing worker rejects', async () => {
  const calls = program(true);
  startWorker('zanka_ExtractSubFiles', [CALLBACK]);
  assert.strictEqual(calls[0][0]('ExtractSubFiles', 0x10000001, '', -1, '', 1, 1), -1);
  program(false);
  await assert.rejects(startWorker('zanka_ExtractSubFiles', [CALLBACK]).promise, (error) => error.missing === false);
  globalThis.window = { zan: {} };
  await assert.rejects(startWorker('zanka_ExtractSubFiles', [CALLBACK]).promise, (error) => error.missing === true);
});

test('exit codes of final reports', () => {
  assert.deepStrictEqual([0x20000000, 0x20000004, -1].map(exitCode), [0, 4, -1]);
});

test('download reports carry nine values and the handler ends the task', async () => {
  const calls = program(true);
  const task = startDownload('http://a/x', '/d/x', 'tag', {
    report: (report, t) => {
      if (report.state === 2) t.finish(0);
      return report.state === 1 ? 0 : undefined;
    },
  });
  assert.deepStrictEqual(calls[0].slice(0, 3), ['http://a/x', '/d/x', 'tag']);
  const callback = calls[0][3];
  assert.strictEqual(callback('tag', 'http://a/x', '/d/x', 1, 1, 10, 20, 0, 1), 0);
  assert.strictEqual(callback('tag', 'http://a/x', '/d/x', 1, 1, 20, 20, 0, 2), 0);
  assert.strictEqual(await task.promise, 0);
});
