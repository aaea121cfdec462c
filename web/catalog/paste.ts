// Reads a product list pasted as text: cells copied from a spreadsheet, or a
// free list from a chat or a note with the prices at the ends of the lines.
import { countKnownHeaders } from './match';

export interface PastedSheet {
  sheet: string;
  headers: string[];
  rows: string[][];
  totalRows: number;
}

export const MAX_PASTED_ROWS = 5000;
const MAX_NUMBERS = 4;

const devanagariDigits = (text: string) => text.replace(/[\u0966-\u096F]/g, (d) => String(d.charCodeAt(0) - 0x0966));
const splitLines = (text: string) => text.split(/\r\n|\n|\r/);

export function splitDelimitedLines(text: string): string[][] | null {
  const lines = splitLines(text).filter((l) => l.trim() !== '');
  if (lines.length === 0) return null;
  const sample = lines.slice(0, 10).join('\n');
  const need = Math.min(lines.length, 10);
  const delimiter = ['\t', ';', '|', ','].find((d) => sample.split(d).length - 1 >= need);
  if (!delimiter) return null;
  const rows = lines.map((l) => l.split(delimiter).map((c) => c.replace(/^"/, '').replace(/"$/, '').trim()));
  return rows.filter((r) => r.length >= 2).length >= 0.6 * rows.length ? rows : null;
}

export function parseAmountToken(token: string): string | null {
  let t = token.toLowerCase().replace(/^(₹|rs\.?|inr)/, '');
  t = t.replace(/(\/-|\/=|-)$/, '').replace(/,/g, '');
  return /^\d+(\.\d+)?$/.test(t) ? String(Number(t)) : null;
}

const FILLERS = new Set(['rs', 'rs.', '₹', 'inr', '/-', '-', '=', ':', '/', 'rupees', 'रु', 'रु.', 'रुपये', 'only']);
const JUNK_EXACT = new Set([
  'tax', 'discount', 'phone', 'mobile', 'mob', 'contact', 'balance', 'paid', 'change', 'cash', 'upi', 'signature', 'qty',
  'amount', 'rate', 'price', 'item', 'items', 'particulars', 's no', 'sr no',
]);
const JUNK_START = [
  'total', 'sub total', 'subtotal', 'grand total', 'net total', 'net amount', 'gst', 'cgst', 'sgst', 'igst', 'round off',
  'roundoff', 'invoice', 'bill no', 'bill number', 'gstin', 'amount in words', 'thank', 'thanks', 'date', 'दिनांक', 'कुल',
  'योग', 'धन्यवाद', 'total qty', 'page',
];

export function isJunkLine(name: string): boolean {
  const n = name.toLowerCase().replace(/[^\p{L}\p{M}\p{N} ]/gu, ' ').replace(/ +/g, ' ').trim();
  if ([...n].length <= 1) return true;
  if (JUNK_EXACT.has(n)) return true;
  return JUNK_START.some((s) => n === s || n.startsWith(s + ' '));
}

const MARKER =
  /^(?:\(\d{1,4}\)|\d{1,4}\)|\d{1,4}\.(?=\s)|[-–—•·▪●*>]+|\d{1,4}\s*[-:](?=\s))\s*/u;

export function parseFreeList(text: string): PastedSheet {
  const lines = splitLines(text)
    .map((l) => devanagariDigits(l).replace(/[\u00a0\t]/g, ' ').trim())
    .filter((l) => l !== '');
  // A numbered list: its serial numbers run 1, 2, 3… and are not part of the names.
  let t = 0;
  let n = 0;
  let prev: number | null = null;
  for (const l of lines) {
    const m = /^(\d{1,4})\s+\S/.exec(l);
    if (!m) continue;
    t += 1;
    const num = Number(m[1]);
    if (prev !== null && num === prev + 1) n += 1;
    prev = num;
  }
  const numbered = t >= 3 && t >= 0.6 * lines.length && n >= 0.7 * (t - 1);

  let header: string[] | null = null;
  const products: { name: string; numbers: string[] }[] = [];
  for (const line of lines) {
    let rest = line.replace(MARKER, '');
    if (numbered) rest = rest.replace(/^\d{1,4}\s+/, '');
    rest = rest.trim();
    if (!rest) continue;
    const tokens = rest.split(/\s+/);
    const numbers: string[] = [];
    while (tokens.length > 0) {
      const last = tokens[tokens.length - 1];
      const amount = parseAmountToken(last);
      if (amount !== null) {
        numbers.unshift(amount);
        tokens.pop();
        continue;
      }
      const before = tokens.length > 1 ? parseAmountToken(tokens[tokens.length - 2]) : null;
      if (FILLERS.has(last.toLowerCase()) && (numbers.length > 0 || before !== null)) {
        tokens.pop();
        continue;
      }
      break;
    }
    let name = tokens
      .join(' ')
      .replace(/^[\s\-–—:.,]+/, '')
      .replace(/[\s\-–—:.,(]+$/, '')
      .replace(/\s+/g, ' ');
    if (!/\p{L}/u.test(name) || isJunkLine(name)) continue;
    if (numbers.length === 0 && countKnownHeaders(tokens) >= 2) {
      header = tokens;
      continue;
    }
    while (numbers.length > MAX_NUMBERS) name = `${name} ${numbers.shift()}`;
    products.push({ name, numbers });
  }
  const o = Math.max(0, ...products.map((p) => p.numbers.length));
  const nameHeader = header ? header[0] : 'Item';
  let numberHeaders: string[];
  const tail = header && header.length > o && o > 0 ? header.slice(header.length - o) : null;
  if (tail && countKnownHeaders(tail) === o) numberHeaders = tail;
  else if (o === 1) numberHeaders = ['Number'];
  else numberHeaders = Array.from({ length: o }, (_, i) => `Number ${i + 1}`);
  const rows = products.slice(0, MAX_PASTED_ROWS).map((p) => {
    const cells: string[] = Array(o).fill('');
    p.numbers.forEach((v, i) => {
      cells[o - p.numbers.length + i] = v;
    });
    return [p.name, ...cells];
  });
  return { sheet: '', headers: [nameHeader, ...numberHeaders], rows, totalRows: products.length };
}

export function parsePastedText(text: string): PastedSheet {
  const clean = devanagariDigits(text.replace(/^\uFEFF/, ''));
  const table = splitDelimitedLines(clean);
  if (table) {
    const width = Math.max(...table.map((r) => r.length));
    const hasHeader = countKnownHeaders(table[0]) >= 2;
    const headers = hasHeader
      ? [...table[0], ...Array(width - table[0].length).fill('')]
      : Array.from({ length: width }, (_, i) => `Column ${i + 1}`);
    const rows = (hasHeader ? table.slice(1) : table).slice(0, MAX_PASTED_ROWS);
    return { sheet: '', headers, rows, totalRows: rows.length };
  }
  return parseFreeList(clean);
}
