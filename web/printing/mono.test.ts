import { describe, expect, it } from 'vitest';
import { toMonoRows } from './receipt';

describe('toMonoRows', () => {
  it('packs dark opaque dots into rows, leftmost dot in the top bit, the row tail left clear', () => {
    const w = 10;
    const px = new Uint8ClampedArray(w * 2 * 4).fill(255);
    const set = (x: number, y: number, r: number, g: number, b: number, a = 255) => px.set([r, g, b, a], (y * w + x) * 4);
    set(0, 0, 0, 0, 0);
    set(9, 0, 0, 0, 0);
    set(1, 1, 149, 149, 149); // just under the threshold: black
    set(2, 1, 150, 150, 150); // at it: white
    set(3, 1, 0, 0, 0, 127); // too transparent: white
    set(8, 1, 255, 0, 0); // red: luminance 76, black
    const pic = toMonoRows(px, w, 2);
    expect(pic.widthBytes).toBe(2);
    expect(pic.height).toBe(2);
    expect([...pic.rows]).toEqual([0x80, 0x40, 0x40, 0x80]);
  });
});
