// The purchase entry's lines: what a product or a typed name adds, how the
// typed texts go to the core, and the bill's date.
import type { CatalogItem, PurchaseForm, PurchaseLineIn } from '../core/contract';
import { paiseToInput, parseRupees } from './values';
import { joinParts } from './styleRules';

export type PurchaseKind = 'PURCHASE' | 'RETURN';

/** A line as typed; one without `itemId` is stored on the bill but moves no stock. */
export interface EntryLine {
  key: number;
  itemId: number | null;
  name: string;
  unit: string;
  qty: string;
  rate: string;
  tax: string;
  sell: string;
}

let nextKey = 1;
const key = () => nextKey++;

export function productLine(item: Pick<CatalogItem, 'id' | 'name' | 'variant' | 'unit' | 'gstRate'>): EntryLine {
  return {
    key: key(), itemId: item.id, name: joinParts([item.name, item.variant], ' '), unit: item.unit || 'Pcs',
    qty: '1', rate: '', tax: String(item.gstRate ?? 0), sell: '',
  };
}

/** Lines kept from an earlier page, with keys of this page's run. */
export const renewKeys = (lines: EntryLine[]): EntryLine[] => lines.map((l) => ({ ...l, key: key() }));

export function freeLine(text: string): EntryLine {
  return { key: key(), itemId: null, name: text.trim(), unit: 'Pcs', qty: '1', rate: '', tax: '0', sell: '' };
}

/** A number typed in a box; 0 when it reads as none. */
const decimal = (text: string) => {
  const n = Number(text);
  return text.trim() !== '' && Number.isFinite(n) ? n : 0;
};

/** The GST box keeps digits and points, four characters at most. */
export const taxInput = (text: string) => text.replace(/[^\d.]/g, '').slice(0, 4);

export function lineOut(l: EntryLine, kind: PurchaseKind): PurchaseLineIn {
  // A return sets no prices, and a line outside the products has none to set.
  const sell = kind === 'RETURN' || l.itemId == null ? 0 : parseRupees(l.sell) ?? 0;
  return {
    itemId: l.itemId, itemName: l.name, unit: l.unit, qty: decimal(l.qty), ratePaise: parseRupees(l.rate) ?? 0,
    taxPct: decimal(l.tax), sellingPricePaise: sell,
  };
}

export function linesOf(form: PurchaseForm): EntryLine[] {
  return form.lines.map((l) => ({
    key: key(), itemId: l.itemId, name: l.itemName, unit: l.unit, qty: String(l.qty), rate: paiseToInput(l.ratePaise),
    tax: String(l.taxPct), sell: paiseToInput(l.sellingPricePaise),
  }));
}

/** A day picked in the date box as 12:00 local time of that day, or null. */
export function middayOf(box: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(box);
  if (!m) return null;
  const at = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12);
  return Number.isNaN(at.getTime()) ? null : at.getTime();
}
