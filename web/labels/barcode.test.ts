import { describe, expect, it } from 'vitest';
import { barcodeModules, barcodeSvg, code128Modules, code128Values, ean13Modules, gs1CheckDigit, isEan13, isEan8 } from './barcode';

const str = (m: boolean[]) => m.map((b) => (b ? '1' : '0')).join('');

describe('Code 128', () => {
  it.each([
    ['ABC123456', [104, 33, 34, 35, 99, 12, 34, 56, 23, 106]],
    // a 4-digit run in the middle is too short for set C
    ['AB1234CD', [104, 33, 34, 17, 18, 19, 20, 35, 36]],
    ['1234567', [105, 12, 34, 56, 100, 23]],
    ['A123456B', [104, 33, 99, 12, 34, 56, 100, 34]],
    ['12345', [105, 12, 34, 100, 21]],
    ['8901234567897', [105, 89, 1, 23, 45, 67, 89, 100, 23]],
    ['é', [104, 0]],
  ])('%s', (text, head) => {
    const v = code128Values(text);
    expect(v.slice(0, head.length)).toEqual(head);
    expect(v[v.length - 1]).toBe(106);
    const sum = v.slice(1, -2).reduce((s, x, i) => s + x * (i + 1), v[0]);
    expect(v[v.length - 2]).toBe(sum % 103);
  });

  it('draws 11 modules a symbol, 13 for the stop, bars first', () => {
    const m = code128Modules('ABC123456');
    expect(m.length).toBe(9 * 11 + 13);
    // Start B is 211214: bar 2, space 1, bar 1, space 2, bar 1, space 4
    expect(str(m.slice(0, 11))).toBe('11010010000');
    expect(str(m.slice(-13))).toBe('1100011101011');
  });
});

describe('EAN', () => {
  it('checks the GS1 digit', () => {
    expect(gs1CheckDigit('890123456789')).toBe(0);
    expect(isEan13('8901234567890')).toBe(true);
    expect(isEan13('8901234567897')).toBe(false);
    expect(isEan8('96385074')).toBe(true);
    expect(isEan8('96385075')).toBe(false);
  });

  it('carries the first digit in the left half parity', () => {
    // 4006381333931: first digit 4 gives parity ABAABB
    const m = str(ean13Modules('4006381333931'));
    expect(m.length).toBe(95);
    expect(m.slice(0, 3)).toBe('101');
    expect(m.slice(3, 10)).toBe('0001101'); // 0 in set A
    expect(m.slice(10, 17)).toBe('0100111'); // 0 in set B
    expect(m.slice(45, 50)).toBe('01010');
    expect(m.slice(50, 57)).toBe('1000010'); // 3 in set C
    expect(m.slice(92)).toBe('101');
  });

  it.each([
    ['8901234567890', 'EAN13', 95],
    [' 8901234567890 ', 'EAN13', 95],
    ['8901234567897', 'CODE128', 11 * 10 + 13],
    ['96385074', 'EAN8', 67],
  ])('%s draws as %s', (text, format, n) => {
    const b = barcodeModules(text);
    expect(b.format).toBe(format);
    expect(b.modules.length).toBe(n);
  });

  it('makes one rectangle per run of bars in a stretching SVG', () => {
    const svg = barcodeSvg('8901234567890');
    expect(svg).toContain('viewBox="0 0 95 1"');
    expect(svg).toContain('preserveAspectRatio="none"');
    expect(svg.startsWith('<svg xmlns="http://www.w3.org/2000/svg"')).toBe(true);
    expect(svg).toContain('<rect x="0" y="0" width="1" height="1"/><rect x="2" y="0" width="1" height="1"/>');
  });
});
