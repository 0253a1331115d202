'use strict';
// The memory of the program under test, read from /proc: the peak resident
// size of its own process (VmHWM) and the resident size of the program with
// every process under it (the browser's helpers), sampled all along. A run
// that passes its limit is killed at once, so a failing test never takes
// the machine down with it.

const fs = require('fs');

// A field of /proc/PID/status in bytes; 0 once the process is gone.
function statusBytes(pid, field) {
  try {
    const match = fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
    return match ? Number(match[1]) * 1024 : 0;
  } catch (error) {
    return 0;
  }
}

// pid and every process under it.
function processTree(pid) {
  const tree = [pid];
  for (let i = 0; i < tree.length; ++i) {
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${tree[i]}/task`); } catch (error) { continue; }
    for (const task of tasks) {
      try {
        const children = fs.readFileSync(`/proc/${tree[i]}/task/${task}/children`, 'utf8').trim();
        if (children) tree.push(...children.split(/\s+/).map(Number));
      } catch (error) { /* the thread ended */ }
    }
  }
  return tree;
}

// Samples the resident size of the program's processes every 20 ms until
// stop(), which gives the peaks; passing stopAt bytes kills the program.
function watchMemory(run, stopAt) {
  const pid = run.child.pid;
  const programStart = statusBytes(pid, 'VmRSS');
  let treePeak = 0;
  let killed = false;
  const sample = () => {
    const total = processTree(pid).reduce((sum, p) => sum + statusBytes(p, 'VmRSS'), 0);
    treePeak = Math.max(treePeak, total);
    if (total > stopAt && !killed) {
      killed = true;
      run.child.kill('SIGKILL');
    }
  };
  const timer = setInterval(sample, 20);
  return {
    killed: () => killed,
    stop() {
      clearInterval(timer);
      sample();
      return { programStart, programPeak: statusBytes(pid, 'VmHWM'), treePeak, killed };
    },
  };
}

const inMB = (bytes) => `${(bytes / (1 << 20)).toFixed(0)} MB`;

module.exports = { watchMemory, inMB };
