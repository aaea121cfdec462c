// The import's rows: from a sheet and its column mapping, in the review grid,
// and as they go to the core.
import type { ColumnMap, ImportField } from './match';
import { cleanBarcode, paiseToInput, parseGstRate, parseNumber, parseRupees } from './values';
import type { ImportRowArgs } from '../core/contract';

/** A row as it goes to the core: every key given. */
export type ImportRow = Required<ImportRowArgs>;

export interface ReviewRow {
  key: number;
  row: number;
  name: string;
  variant: string;
  price: string;
  mrp: string;
  purchase: string;
  stock: string;
  unit: string;
  category: string;
  barcode: string;
  gstRate: number | null;
  hsn: string;
  sku: string;
  /** Fields whose cell in the file was a formula saved without its result. */
  unvalued?: ImportField[];
}

export const REVIEW_SHOWN = 300;

/** HSN codes have 2, 4, 6 or 8 digits; a sheet that stored one as a number dropped its leading zero. */
export function hsnFromCell(text: string): string {
  const digits = text.replace(/\.0+$/, '').replace(/\D/g, '');
  return digits.length % 2 === 1 && digits.length < 8 ? `0${digits}` : digits;
}

/** Whether the products export puts an apostrophe before this text (the core's rule). */
export function isGuardedText(text: string): boolean {
  const rest = text.replace(/^'+/, '');
  if (rest === '' || /^-?\d+(?:\.\d+)?$/.test(rest)) return false;
  return '=+-@\t\r'.includes(rest[0]);
}

/**
 * A cell without the apostrophe the export put before text a spreadsheet
 * would run as a formula, so an exported file comes back as it went; any
 * other leading apostrophe is the text's own and stays.
 */
export function unguardCell(text: string): string {
  return text.startsWith("'") && isGuardedText(text.slice(1)) ? text.slice(1) : text;
}

const TEXT_FIELDS: ReadonlySet<ImportField> = new Set(['name', 'variant', 'unit', 'category', 'barcode', 'sku', 'designNo', 'size', 'color']);

interface SheetRow {
  row: ImportRow;
  /** The index in the sheet's rows. */
  index: number;
  /** The amounts as written in the file. */
  amounts: { price: string; mrp: string; purchase: string };
}

function readSheetRows(sheet: { rows: string[][] }, map: ColumnMap): SheetRow[] {
  const out: SheetRow[] = [];
  sheet.rows.forEach((cells, i) => {
    const cell = (f: ImportField) => {
      const c = map[f];
      const text = c === undefined ? '' : String(cells[c] ?? '').trim();
      return TEXT_FIELDS.has(f) ? unguardCell(text) : text;
    };
    let name = cell('name');
    const design = cell('designNo');
    if (name && design && !name.toLowerCase().includes(design.toLowerCase())) name = `${name} ${design}`;
    const variant =
      map.size === undefined && map.color === undefined
        ? cell('variant')
        : [cell('size'), cell('color')].filter(Boolean).join(' / ');
    const row: ImportRow = {
      row: i + 2,
      name,
      variant,
      category: cell('category'),
      barcode: cleanBarcode(cell('barcode')),
      unit: cell('unit'),
      pricePaise: parseRupees(cell('price')) ?? 0,
      mrpPaise: parseRupees(cell('mrp')) ?? 0,
      purchasePricePaise: parseRupees(cell('purchase')) ?? 0,
      gstRate: parseGstRate(cell('gst')),
      hsn: hsnFromCell(cell('hsn')),
      stock: map.stock === undefined ? null : parseNumber(cell('stock')),
      sku: cell('sku'),
    };
    if (row.name || row.barcode) out.push({ row, index: i, amounts: { price: cell('price'), mrp: cell('mrp'), purchase: cell('purchase') } });
  });
  return out;
}

export function rowsFromSheet(sheet: { rows: string[][] }, map: ColumnMap): ImportRow[] {
  return readSheetRows(sheet, map).map((r) => r.row);
}

/**
 * The review rows of a sheet: an amount the reader refuses stays as written,
 * so the row shows it with its problem, and the mapped fields whose cells
 * were formulas without a saved result are named.
 */
export function reviewRowsFromSheet(sheet: { rows: string[][]; unvaluedCells?: { row: number; col: number }[] }, map: ColumnMap): ReviewRow[] {
  const unvalued = new Map<number, Set<number>>();
  for (const c of sheet.unvaluedCells ?? []) {
    if (!unvalued.has(c.row)) unvalued.set(c.row, new Set());
    unvalued.get(c.row)!.add(c.col);
  }
  const mapped = Object.entries(map) as [ImportField, number][];
  return readSheetRows(sheet, map).map(({ row, index, amounts }) => {
    const r = toReviewRow(row);
    for (const f of ['price', 'mrp', 'purchase'] as const) if (amounts[f] && parseRupees(amounts[f]) === null) r[f] = amounts[f];
    const cols = unvalued.get(index);
    if (cols) r.unvalued = mapped.filter(([, c]) => cols.has(c)).map(([f]) => f);
    return r;
  });
}

/** Text a file saved in an old code page lost: its letters became "?" ("???? ???"). */
export function lostToQuestionMarks(text: string): boolean {
  return /\?\?|(?:^|\s)\?(?:\s|$)/.test(text);
}

let nextKey = 1;

export function blankReviewRow(row: number): ReviewRow {
  return {
    key: nextKey++, row, name: '', variant: '', price: '', mrp: '', purchase: '', stock: '', unit: '', category: '',
    barcode: '', gstRate: null, hsn: '', sku: '',
  };
}

export function toReviewRow(r: ImportRow): ReviewRow {
  return {
    key: nextKey++,
    row: r.row,
    name: r.name,
    variant: r.variant,
    price: paiseToInput(r.pricePaise),
    mrp: paiseToInput(r.mrpPaise),
    purchase: paiseToInput(r.purchasePricePaise),
    stock: r.stock === null ? '' : String(r.stock),
    unit: r.unit,
    category: r.category,
    barcode: r.barcode,
    gstRate: r.gstRate,
    hsn: r.hsn,
    sku: r.sku,
  };
}

export const isBlankRow = (r: ReviewRow) => !r.name.trim() && !r.barcode.trim() && !r.price.trim();

export type RowProblem =
  | 'reviewNeedName' | 'reviewLostText' | 'reviewBadPrice' | 'reviewBadMrp' | 'reviewBadPurchase' | 'reviewNoValue'
  | 'reviewPriceOverMrp' | 'reviewSameBarcode' | 'reviewSameItem';

/** The review field a sheet field fills: the design, size and colour go into the name and the variant. */
const REVIEW_FIELD: Record<ImportField, keyof ReviewRow> = {
  name: 'name', designNo: 'name', variant: 'variant', size: 'variant', color: 'variant', price: 'price', mrp: 'mrp',
  purchase: 'purchase', stock: 'stock', unit: 'unit', category: 'category', barcode: 'barcode', gst: 'gstRate', hsn: 'hsn', sku: 'sku',
};

/** The fields of a row still empty where the file held a formula without its result. */
export function unvaluedLeft(r: ReviewRow): ImportField[] {
  return (r.unvalued ?? []).filter((f) => {
    const v = r[REVIEW_FIELD[f]];
    return v === null || v === undefined || String(v).trim() === '';
  });
}

/** The key by which the core matches a row to a product: the name and variant, blanks collapsed, A to Z in either case. */
const itemKey = (r: ReviewRow) =>
  [r.name, r.variant].map((t) => t.trim().replace(/\s+/g, ' ').replace(/[a-z]/g, (c) => c.toUpperCase())).join('\u001f');

function counts(rows: ReviewRow[], key: (r: ReviewRow) => string | null): Map<string, number> {
  const out = new Map<string, number>();
  for (const r of rows) {
    const k = isBlankRow(r) ? null : key(r);
    if (k) out.set(k, (out.get(k) ?? 0) + 1);
  }
  return out;
}

/** Each row's problem (dictionary key) or null; blank rows have none. */
export function reviewProblems(rows: ReviewRow[]): (RowProblem | null)[] {
  const code = (r: ReviewRow) => (r.barcode.trim() ? cleanBarcode(r.barcode) : null);
  const codes = counts(rows, code);
  const items = counts(rows, (r) => (r.name.trim() ? itemKey(r) : null));
  const bad = (text: string) => text.trim() !== '' && parseRupees(text) === null;
  return rows.map((r) => {
    if (isBlankRow(r)) return null;
    if (!r.name.trim()) return 'reviewNeedName';
    if ([r.name, r.variant, r.category].some(lostToQuestionMarks)) return 'reviewLostText';
    if (bad(r.price)) return 'reviewBadPrice';
    if (bad(r.mrp)) return 'reviewBadMrp';
    if (bad(r.purchase)) return 'reviewBadPurchase';
    if (unvaluedLeft(r).length > 0) return 'reviewNoValue';
    const price = r.price.trim() ? parseRupees(r.price) : null;
    const mrp = r.mrp.trim() ? parseRupees(r.mrp) : null;
    if (price !== null && mrp !== null && mrp !== 0 && price > mrp) return 'reviewPriceOverMrp';
    const c = code(r);
    if (c && (codes.get(c) ?? 0) >= 2) return 'reviewSameBarcode';
    if ((items.get(itemKey(r)) ?? 0) >= 2) return 'reviewSameItem';
    return null;
  });
}

export function fromReviewRow(r: ReviewRow): ImportRow {
  return {
    row: r.row,
    name: r.name,
    variant: r.variant,
    category: r.category,
    unit: r.unit,
    barcode: cleanBarcode(r.barcode),
    pricePaise: parseRupees(r.price) ?? 0,
    mrpPaise: parseRupees(r.mrp) ?? 0,
    purchasePricePaise: parseRupees(r.purchase) ?? 0,
    gstRate: r.gstRate,
    hsn: r.hsn,
    sku: r.sku,
    stock: r.stock.trim() ? parseNumber(r.stock) : null,
  };
}

/** The rows that go to the core: not blank and without a problem. */
export function rowsToImport(rows: ReviewRow[]): ImportRow[] {
  const problems = reviewProblems(rows);
  return rows.filter((r, i) => !isBlankRow(r) && problems[i] === null).map(fromReviewRow);
}
