// The import's rows: from a sheet and its column mapping, in the review grid,
// and as they go to the core.
import type { ColumnMap } from './match';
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
}

export const REVIEW_SHOWN = 300;

/** HSN codes have 2, 4, 6 or 8 digits; a sheet that stored one as a number dropped its leading zero. */
export function hsnFromCell(text: string): string {
  const digits = text.replace(/\.0+$/, '').replace(/\D/g, '');
  return digits.length % 2 === 1 && digits.length < 8 ? `0${digits}` : digits;
}

export function rowsFromSheet(sheet: { rows: string[][] }, map: ColumnMap): ImportRow[] {
  const out: ImportRow[] = [];
  sheet.rows.forEach((cells, i) => {
    const cell = (f: keyof ColumnMap) => {
      const c = map[f];
      return c === undefined ? '' : String(cells[c] ?? '').trim();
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
    if (row.name || row.barcode) out.push(row);
  });
  return out;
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

export type RowProblem = 'reviewNeedName' | 'reviewBadPrice' | 'reviewPriceOverMrp' | 'reviewSameBarcode';

/** Each row's problem (dictionary key) or null; blank rows have none. */
export function reviewProblems(rows: ReviewRow[]): (RowProblem | null)[] {
  const codes = new Map<string, number>();
  for (const r of rows) {
    if (isBlankRow(r) || !r.barcode.trim()) continue;
    const code = cleanBarcode(r.barcode);
    codes.set(code, (codes.get(code) ?? 0) + 1);
  }
  return rows.map((r) => {
    if (isBlankRow(r)) return null;
    if (!r.name.trim()) return 'reviewNeedName';
    const price = r.price.trim() ? parseRupees(r.price) : null;
    if (r.price.trim() && price === null) return 'reviewBadPrice';
    const mrp = r.mrp.trim() ? parseRupees(r.mrp) : null;
    if (price !== null && mrp !== null && mrp !== 0 && price > mrp) return 'reviewPriceOverMrp';
    if (r.barcode.trim() && (codes.get(cleanBarcode(r.barcode)) ?? 0) >= 2) return 'reviewSameBarcode';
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
