'use strict';
// A display of its own for a test (Xvfb), the user's hand on it (xdotool)
// and pictures of its screen (ImageMagick's import).

const assert = require('node:assert');
const { spawn, execFileSync } = require('child_process');

const kScreen = { width: 1600, height: 1000 };

// A display of its own for the test, ended after it. Its number is drawn
// at random from a range no desktop uses, and a number in use is drawn
// again: a display number used a moment ago can still be held by what its
// server left behind (a child holding its socket), and a client of the new
// display would reach that instead.
async function startDisplay(t) {
  for (let attempt = 0; ; ++attempt) {
    const number = 200 + Math.floor(Math.random() * 5000);
    const xvfb = spawn('Xvfb', [`:${number}`, '-displayfd', '3', '-screen', '0', `${kScreen.width}x${kScreen.height}x24`,
                                '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let errors = '';
    xvfb.stderr.on('data', (chunk) => { errors += chunk; });
    const ended = new Promise((resolve) => xvfb.once('exit', resolve));
    const ready = await new Promise((resolve) => {
      xvfb.stdio[3].on('data', () => resolve(true));
      ended.then(() => resolve(false));
    });
    if (!ready) {
      if (attempt < 5) continue;
      throw new Error(`Xvfb did not start:\n${errors}`);
    }
    t.after(async () => {
      xvfb.kill('SIGTERM');
      await ended;
    });
    // Answers on the display, at the size asked for.
    assert.strictEqual(xdotool(`:${number}`, ['getdisplaygeometry']).trim(), `${kScreen.width} ${kScreen.height}`);
    return `:${number}`;
  }
}

// xdotool commands on the display, one argument list.
function xdotool(display, args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
}

// The whole screen of the display, as a PNG file.
function screenshot(display, file) {
  execFileSync('import', ['-display', display, '-window', 'root', file]);
  return file;
}

// The pixels of a rectangle of a picture file, as [r, g, b] rows:
// rows[y][x] for the rectangle's own x and y.
function pixels(file, { x, y, width, height }) {
  const bytes = execFileSync('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage', '-depth', '8', 'rgb:-'],
                             { maxBuffer: 64 << 20 });
  const rows = [];
  for (let row = 0; row < height; ++row) {
    rows.push([...Array(width).keys()].map((column) => [...bytes.subarray((row * width + column) * 3, (row * width + column) * 3 + 3)]));
  }
  return rows;
}

module.exports = { kScreen, startDisplay, xdotool, screenshot, pixels };
