// Barcodes drawn by our own encoders: EAN-13, EAN-8 and Code 128 (sets B and C).

export function gs1CheckDigit(digits: string): number {
  let sum = 0;
  for (let i = 0; i < digits.length; i++) {
    const d = digits.charCodeAt(digits.length - 1 - i) - 48;
    sum += d * (i % 2 === 0 ? 3 : 1);
  }
  return (10 - (sum % 10)) % 10;
}

const allDigits = (s: string) => /^[0-9]+$/.test(s);

export function isEan13(text: string): boolean {
  return text.length === 13 && allDigits(text) && gs1CheckDigit(text.slice(0, 12)) === Number(text[12]);
}

export function isEan8(text: string): boolean {
  return text.length === 8 && allDigits(text) && gs1CheckDigit(text.slice(0, 7)) === Number(text[7]);
}

// Set A patterns of the digits; set B is set C reversed, set C is set A inverted.
const SET_A = ['0001101', '0011001', '0010011', '0111101', '0100011', '0110001', '0101111', '0111011', '0110111', '0001011'];
const invert = (p: string) => [...p].map((c) => (c === '1' ? '0' : '1')).join('');
const SET_C = SET_A.map(invert);
const SET_B = SET_C.map((p) => [...p].reverse().join(''));
// Which left-half digits use set B, by the first digit (1 = B).
const PARITY = ['000000', '001011', '001101', '001110', '010011', '011001', '011100', '010101', '010110', '011010'];

const bits = (s: string) => [...s].map((c) => c === '1');

export function ean13Modules(code: string): boolean[] {
  const parity = PARITY[Number(code[0])];
  let s = '101';
  for (let i = 1; i <= 6; i++) s += (parity[i - 1] === '1' ? SET_B : SET_A)[Number(code[i])];
  s += '01010';
  for (let i = 7; i <= 12; i++) s += SET_C[Number(code[i])];
  return bits(s + '101');
}

export function ean8Modules(code: string): boolean[] {
  let s = '101';
  for (let i = 0; i < 4; i++) s += SET_A[Number(code[i])];
  s += '01010';
  for (let i = 4; i < 8; i++) s += SET_C[Number(code[i])];
  return bits(s + '101');
}

// Code 128 bar and space widths for the values 0 to 106 (106 is the stop without its final bar).
const C128 = [
  '212222', '222122', '222221', '121223', '121322', '131222', '122213', '122312', '132212', '221213',
  '221312', '231212', '112232', '122132', '122231', '113222', '123122', '123221', '223211', '221132',
  '221231', '213212', '223112', '312131', '311222', '321122', '321221', '312212', '322112', '322211',
  '212123', '212321', '232121', '111323', '131123', '131321', '112313', '132113', '132311', '211313',
  '231113', '231311', '112133', '112331', '132131', '113123', '113321', '133121', '313121', '211331',
  '231131', '213113', '213311', '213131', '311123', '311321', '331121', '312113', '312311', '332111',
  '314111', '221411', '431111', '111224', '111422', '121124', '121421', '141122', '141221', '112214',
  '112412', '122114', '122411', '142112', '142211', '241211', '221114', '413111', '241112', '134111',
  '111242', '121142', '121241', '114212', '124112', '124211', '411212', '421112', '421211', '212141',
  '214121', '412121', '111143', '111341', '131141', '114113', '114311', '411113', '411311', '113141',
  '114131', '311141', '411131', '211412', '211214', '211232', '2331112',
];

const START_B = 104;
const START_C = 105;
const CODE_B = 100;
const CODE_C = 99;
const STOP = 106;

function digitRun(text: string, at: number): number {
  let n = 0;
  while (at + n < text.length && text.charCodeAt(at + n) >= 48 && text.charCodeAt(at + n) <= 57) n++;
  return n;
}

export function code128Values(text: string): number[] {
  const values: number[] = [];
  let set: 'B' | 'C' | null = null;
  let i = 0;
  while (i < text.length) {
    const run = digitRun(text, i);
    const atEdge = i === 0 || i + run === text.length;
    if (run >= 4 && (set === 'C' || run >= (atEdge ? 4 : 6))) {
      if (set !== 'C') values.push(set === null ? START_C : CODE_C);
      set = 'C';
      for (let k = 0; k + 1 < run; k += 2) {
        values.push(Number(text.slice(i, i + 2)));
        i += 2;
      }
      continue;
    }
    if (set !== 'B') values.push(set === null ? START_B : CODE_B);
    set = 'B';
    const code = text.charCodeAt(i);
    values.push(code >= 32 && code <= 127 ? code - 32 : 0);
    i += 1;
  }
  if (!values.length) values.push(START_B);
  let sum = values[0];
  for (let k = 1; k < values.length; k++) sum += values[k] * k;
  values.push(sum % 103, STOP);
  return values;
}

export function code128Modules(text: string): boolean[] {
  const out: boolean[] = [];
  for (const v of code128Values(text)) {
    [...C128[v]].forEach((w, k) => {
      for (let n = 0; n < Number(w); n++) out.push(k % 2 === 0);
    });
  }
  return out;
}

export type BarcodeFormat = 'EAN13' | 'EAN8' | 'CODE128';

export function barcodeModules(text: string): { format: BarcodeFormat; modules: boolean[] } {
  const code = text.trim();
  if (isEan13(code)) return { format: 'EAN13', modules: ean13Modules(code) };
  if (isEan8(code)) return { format: 'EAN8', modules: ean8Modules(code) };
  return { format: 'CODE128', modules: code128Modules(code) };
}

/** The symbol as an SVG that stretches to its box; the label prints the digits itself. */
export function barcodeSvg(text: string): string {
  const { modules } = barcodeModules(text);
  const rects: string[] = [];
  for (let i = 0; i < modules.length; ) {
    if (!modules[i]) {
      i++;
      continue;
    }
    let j = i;
    while (j < modules.length && modules[j]) j++;
    rects.push(`<rect x="${i}" y="0" width="${j - i}" height="1"/>`);
    i = j;
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%" viewBox="0 0 ${modules.length} 1" ` +
    `preserveAspectRatio="none" shape-rendering="crispEdges" fill="#000">${rects.join('')}</svg>`;
}
