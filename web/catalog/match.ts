// Which column of a product list holds which field: the headers scored
// against synonyms first, then the columns still unclaimed judged by their
// contents.
import { parseNumber } from './values';

export const IMPORT_FIELDS = [
  'name', 'variant', 'price', 'mrp', 'purchase', 'stock', 'unit', 'category', 'barcode', 'gst', 'hsn', 'sku',
  'designNo', 'size', 'color',
] as const;
export type ImportField = (typeof IMPORT_FIELDS)[number];
export type ColumnMap = Partial<Record<ImportField, number>>;

const CLOTHING: readonly ImportField[] = ['designNo', 'size', 'color'];

export function fieldsFor(clothing: boolean): ImportField[] {
  return IMPORT_FIELDS.filter((f) => clothing || !CLOTHING.includes(f));
}

export interface SheetLike {
  headers: string[];
  rows: string[][];
}

const SYNONYMS: Record<ImportField, [string[], string[]]> = {
  name: [['item name', 'product name', 'name', 'item', 'product', 'particulars', 'particular', 'description', 'item description', 'नाम', 'सामान', 'वस्तु', 'सामान का नाम', 'उत्पाद', 'आइटम', 'naam', 'saman', 'goods', 'article', 'title', 'medicine name'], ['desc', 'items', 'products', 'details']],
  variant: [['variant', 'size', 'pack', 'pack size', 'weight', 'colour', 'color', 'packing', 'साइज', 'पैक', 'वजन'], ['measure']],
  price: [['sale price', 'selling price', 'sell price', 'sales price', 'price', 'rate', 'sale rate', 'selling rate', 'retail price', 'unit price', 'बिक्री मूल्य', 'बिक्री', 'दाम', 'कीमत', 'मूल्य', 'रेट', 'daam', 'keemat', 'bhav', 'भाव', 'our price', 'sp'], ['sale', 'selling', 'retail', 'price per', 'per unit']],
  mrp: [['mrp', 'm.r.p', 'm r p', 'max retail price', 'printed price', 'एमआरपी'], ['printed']],
  purchase: [['purchase price', 'purchase rate', 'cost price', 'buy price', 'buying price', 'cost', 'cp', 'खरीद मूल्य', 'खरीद', 'लागत', 'kharid'], ['buying', 'wholesale', 'dealer price', 'net rate']],
  stock: [['stock', 'stock quantity', 'quantity', 'qty', 'opening stock', 'stock qty', 'available', 'स्टॉक', 'मात्रा', 'maal'], ['pcs', 'nos', 'count', 'inventory', 'balance']],
  unit: [['unit', 'uom', 'units', 'इकाई', 'यूनिट', 'unit of measure'], ['measure']],
  category: [['category', 'categories', 'cat', 'group', 'item group', 'department', 'श्रेणी', 'कैटेगरी', 'brand'], ['section', 'class', 'segment']],
  barcode: [['barcode', 'bar code', 'ean', 'upc', 'gtin', 'ean code', 'बारकोड'], ['scan code']],
  sku: [['sku', 'sku code', 'item code', 'product code', 'code', 'article code', 'कोड'], ['id', 'ref']],
  gst: [['gst', 'gst %', 'gst rate', 'tax', 'tax %', 'tax rate', 'जीएसटी'], ['vat']],
  hsn: [['hsn', 'hsn code', 'hsn/sac', 'sac'], []],
  designNo: [['design no', 'design number', 'design', 'design code', 'style no', 'style', 'article no', 'model no', 'डिज़ाइन', 'डिजाइन'], ['article', 'model']],
  size: [['size', 'sizes', 'shoe size', 'uk size', 'साइज़', 'साइज', 'नाप'], ['fit']],
  color: [['colour', 'color', 'colours', 'colors', 'shade', 'रंग', 'कलर'], ['tone']],
};

const NEVER: Partial<Record<ImportField, string[]>> = {
  price: ['purchase', 'cost', 'mrp', 'buy'],
  name: ['code', 'id', 'qty', 'price'],
  barcode: ['hsn'],
  gst: ['amount', 'no', 'number', 'gstin'],
};

export function normaliseHeader(text: string): string {
  return String(text ?? '')
    .toLowerCase()
    .replace(/[_\-().\/:]+/g, ' ')
    .replace(/[₹%*#]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

export function hasWord(text: string, word: string): boolean {
  return ` ${text} `.includes(` ${word} `);
}

const NORMALISED = Object.fromEntries(
  IMPORT_FIELDS.map((f) => [f, [SYNONYMS[f][0].map(normaliseHeader), SYNONYMS[f][1].map(normaliseHeader)]]),
) as Record<ImportField, [string[], string[]]>;

export function headerScore(header: string, field: ImportField): number {
  const n = normaliseHeader(header);
  if (!n) return 0;
  if ((NEVER[field] ?? []).some((w) => hasWord(n, w))) return 0;
  const [strong, weak] = NORMALISED[field];
  if (strong.includes(n)) return 3;
  if (strong.some((s) => s.length > 2 && n.includes(s))) return 2;
  if (weak.some((w) => hasWord(n, w))) return 1;
  return 0;
}

export function matchColumns(headers: string[], clothing: boolean): ColumnMap {
  const fields = fieldsFor(clothing);
  const triples: { field: ImportField; col: number; score: number; order: number }[] = [];
  headers.forEach((h, col) => {
    fields.forEach((field, order) => {
      const score = clothing && field === 'variant' ? (hasWord(normaliseHeader(h), 'variant') ? 3 : 0) : headerScore(h, field);
      triples.push({ field, col, score, order });
    });
  });
  triples.sort((a, b) => b.score - a.score || a.order - b.order);
  const map: ColumnMap = {};
  const taken = new Set<number>();
  for (const t of triples) {
    if (t.score === 0) break;
    if (map[t.field] !== undefined || taken.has(t.col)) continue;
    map[t.field] = t.col;
    taken.add(t.col);
  }
  return map;
}

export function countKnownHeaders(texts: string[]): number {
  const fields = fieldsFor(false);
  return texts.filter((t) => fields.some((f) => headerScore(t, f) >= 2)).length;
}

export interface ColumnStats {
  filled: number;
  len: number;
  distinct: number;
  letters: number;
  barcodes: number;
  numeric: number;
  sum: number;
  integers: number;
}

const NUMBERISH = /^[\d,.\s₹rRsS\/-]+$/;

export function columnStats(rows: string[][], col: number): ColumnStats {
  const s: ColumnStats = { filled: 0, len: 0, distinct: 0, letters: 0, barcodes: 0, numeric: 0, sum: 0, integers: 0 };
  const seen = new Set<string>();
  for (const row of rows) {
    const cell = String(row[col] ?? '').trim();
    if (!cell) continue;
    s.filled += 1;
    s.len += [...cell].length;
    seen.add(cell.toLowerCase());
    if (/\p{L}/u.test(cell)) s.letters += 1;
    if (/^\d{8,14}$/.test(cell)) s.barcodes += 1;
    const value = parseNumber(cell);
    if (value !== null && NUMBERISH.test(cell)) {
      s.numeric += 1;
      s.sum += value;
      if (Number.isInteger(value)) s.integers += 1;
    }
  }
  s.distinct = seen.size;
  return s;
}

const ratio = (a: number, b: number) => (b === 0 ? 0 : a / b);

export function guessColumnsFromContent(sheet: SheetLike, mapping: ColumnMap): ColumnMap {
  const map: ColumnMap = { ...mapping };
  const rows = sheet.rows.slice(0, 200);
  const width = Math.max(sheet.headers.length, ...rows.map((r) => r.length), 0);
  const held = () => new Set(Object.values(map));
  const stats = Array.from({ length: width }, (_, c) => columnStats(rows, c));
  const free = (c: number) => !held().has(c);
  const cols = Array.from({ length: width }, (_, c) => c);

  if (map.name === undefined) {
    let best = -1;
    let bestScore = 0;
    for (const c of cols) {
      const s = stats[c];
      if (!free(c) || s.filled === 0 || ratio(s.letters, s.filled) < 0.5) continue;
      const score = ratio(s.letters, s.filled) * 10 + Math.min(s.len / s.filled, 30) / 3 + ratio(s.distinct, s.filled) * 3;
      if (score > bestScore) {
        bestScore = score;
        best = c;
      }
    }
    if (best >= 0) map.name = best;
  }
  if (map.barcode === undefined) {
    const c = cols.find((c) => free(c) && stats[c].filled > 0 && ratio(stats[c].barcodes, stats[c].filled) >= 0.6);
    if (c !== undefined) map.barcode = c;
  }
  if (map.price !== undefined) return map;
  const cands = cols.filter((c) => free(c) && stats[c].filled > 0 && ratio(stats[c].numeric, stats[c].filled) >= 0.6);
  if (cands.length === 0) return map;
  const mean = (c: number) => ratio(stats[c].sum, stats[c].numeric);
  const wholeShare = (c: number) => ratio(stats[c].integers, stats[c].numeric);

  for (let i = 0; i < cands.length; i++) {
    for (let j = i + 1; j < cands.length; j++) {
      for (let k = j + 1; k < cands.length; k++) {
        const [a, d, f] = [cands[i], cands[j], cands[k]];
        let p = 0;
        let m = 0;
        for (const row of rows) {
          const [x, y, z] = [a, d, f].map((c) => parseNumber(String(row[c] ?? '').trim()));
          if (x === null || y === null || z === null || z === 0) continue;
          p += 1;
          if (Math.abs(x * y - z) <= Math.max(1, 0.02 * z)) m += 1;
        }
        if (p >= 2 && m >= 0.6 * p) {
          const aIsQty = wholeShare(a) >= wholeShare(d) && mean(a) <= 2 * mean(d);
          const [qty, price] = aIsQty ? [a, d] : [d, a];
          map.price = price;
          if (map.stock === undefined) map.stock = qty;
          return map;
        }
      }
    }
  }
  if (cands.length === 1) {
    map.price = cands[0];
    return map;
  }
  let price = cands[0];
  for (const c of cands) {
    const better = stats[c].filled > stats[price].filled || (stats[c].filled === stats[price].filled && mean(c) > mean(price));
    if (better) price = c;
  }
  map.price = price;
  for (const c of cands) {
    if (c === price) continue;
    if (map.purchase === undefined && mean(c) >= 0.4 * mean(price)) map.purchase = c;
    else if (map.stock === undefined && wholeShare(c) >= 0.8) map.stock = c;
  }
  return map;
}
