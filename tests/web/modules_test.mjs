// The page's two modules, digitloom-simd.wasm (128-bit vectors) and
// digitloom.wasm (which browsers without them run), give the same pixels:
// each animated over the same display refreshes, past several palette turns,
// at each kind of layout (the page as it is, a whole factor, between whole
// factors, below the page), compared after every refresh.
//
//     node tests/web/modules_test.mjs BUILD/web
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

const webDir = process.argv[2];
if (!webDir) throw new Error('usage: modules_test.mjs WEB_DIR');

function load(file) {
  const module = new WebAssembly.Module(readFileSync(join(webDir, file)));
  const wasm = new WebAssembly.Instance(module).exports;
  wasm._initialize();
  return wasm;
}

// What a module shows after a refresh: the scaled picture where it scales,
// else its converted page.
function shown(wasm, scaled, width, height) {
  const bytes = scaled ? width * height * 4 : 800 * 600 * 4;
  const at = scaled ? wasm.shownPixels() : wasm.rgbaPixels();
  return Buffer.from(new Uint8Array(wasm.memory.buffer, at, bytes));
}

test('the vector build is a module of its own', () => {
  const vectors = readFileSync(join(webDir, 'digitloom-simd.wasm'));
  const plain = readFileSync(join(webDir, 'digitloom.wasm'));
  assert.notDeepEqual(vectors, plain);
  assert.ok(WebAssembly.validate(vectors) && WebAssembly.validate(plain));
});

const viewports = [
  [800, 600], // the page as it is
  [1600, 1200], // a whole factor: the script enlarges the page
  [1920, 1080], // between factors: 1440 x 1080, scaled in the module
  [1024, 768],
  [640, 480], // below the page
];
for (const [viewportWidth, viewportHeight] of viewports) {
  test(`the same pixels at a ${viewportWidth} x ${viewportHeight} viewport`, () => {
    const modules = [load('digitloom-simd.wasm'), load('digitloom.wasm')];
    const layouts = modules.map((wasm) => {
      const fit = new Int32Array(wasm.memory.buffer, wasm.fit(viewportWidth, viewportHeight), 4);
      const [, , width, height] = fit;
      wasm.start();
      return { width, height, scaled: wasm.showAt(width, height) === 1 };
    });
    assert.deepEqual(layouts[0], layouts[1]);
    const { width, height, scaled } = layouts[0];
    // 3 s at 60 refreshes a second: 600 frames, with the palette changed
    // between some 38 of the refreshes.
    for (let refresh = 1, now = 0; refresh <= 180; ++refresh, now += 1000 / 60) {
      const painted = modules.map((wasm) => wasm.paintDue(now));
      assert.equal(painted[0], painted[1]);
      const [a, b] = modules.map((wasm) => shown(wasm, scaled, width, height));
      if (!a.equals(b)) assert.fail(`refresh ${refresh}: the modules' pixels differ`);
    }
    assert.equal(modules[0].framesPainted(), modules[1].framesPainted());
  });
}
