// The product form's rules: the empty form, units, GST by price, the margin,
// the row's stock status and the numeric field filters.
import { formatMoney } from '../core/money';
import { parseNumber, parseRupees } from './values';
import type { ProductFilterArgs, ProductForm, ProductRow } from '../core/contract';

export type { ProductForm, ProductRow } from '../core/contract';


export const productUnits = ['Pcs', 'Kg', 'Ltr', 'Mtr', 'Pack', 'Box', 'Dozen', 'Pair', 'Set'];
export const looseUnits = ['Kg', 'Ltr', 'Mtr'];

export const colourSwatches: Record<string, string> = {
  Black: '#111827', White: '#ffffff', Blue: '#2563eb', Navy: '#1e3a8a', Red: '#dc2626', Green: '#16a34a',
  Grey: '#9ca3af', Pink: '#ec4899', Yellow: '#facc15', Maroon: '#7f1d1d', Beige: '#e7d7b9', Brown: '#92400e',
  Tan: '#c08a54', Olive: '#6b7a2f',
};

export function emptyProductForm(variants = false, unit = 'Pcs'): ProductForm {
  const u = variants ? unit : 'Pcs';
  return {
    id: null, name: '', variant: '', category: '', barcode: '', sku: '', unit: u, pricePaise: 0, mrpPaise: 0,
    purchasePricePaise: 0, gstRate: null, hsn: '', loose: looseUnits.includes(u), trackStock: true, stock: 0,
    minStockAlert: variants ? 2 : 5, discount: 0, quickItem: false, size: '', color: '', brand: '', season: '',
  };
}

/** Clothes: 5 % up to ₹2,500 a piece, 18 % above it. */
export function gstRateByPrice(pricePaise: number): number {
  return pricePaise > 250_000 ? 18 : 5;
}

export function marginText(pricePaise: number, purchasePaise: number): { amount: string; pct: string } | null {
  if (pricePaise <= 0 || purchasePaise <= 0 || pricePaise <= purchasePaise) return null;
  const diff = pricePaise - purchasePaise;
  const pct = Math.round((diff / pricePaise) * 1000) / 10;
  return { amount: formatMoney(diff, '₹', true), pct: pct.toFixed(1).replace(/\.0$/, '') };
}

export type StockStatus = 'out' | 'low' | null;

export function stockStatus(r: Pick<ProductRow, 'trackStock' | 'stock' | 'minStockAlert'>): StockStatus {
  if (!r.trackStock) return null;
  if (r.stock <= 0) return 'out';
  return r.stock <= r.minStockAlert ? 'low' : null;
}

/** The variant a clothing item saves: size and colour joined, or the form's own when neither is chosen. */
export function clothingVariant(size: string, color: string, fallback: string): string {
  const parts = [size.trim(), color.trim()].filter(Boolean);
  return parts.length ? parts.join(' / ') : fallback;
}

export const hsnInput = (text: string) => text.replace(/\D/g, '').slice(0, 8);

export function discountInput(text: string): string {
  const kept = text.replace(/[^\d.]/g, '');
  const n = parseNumber(kept);
  return n !== null && n > 100 ? '100' : kept;
}

export const numberOr0 = (text: string) => parseNumber(text) ?? 0;
export const rupeesOr0 = (text: string) => parseRupees(text) ?? 0;

export function stockAfter(mode: 'ADD' | 'SET', stock: number, qtyText: string): number | null {
  const q = qtyText.trim() === '' ? null : parseNumber(qtyText);
  if (q === null) return null;
  return mode === 'ADD' ? Math.round((stock + q) * 1000) / 1000 : q;
}

/** The sort keys of the list, kept in browser storage. */
export const SORT_KEYS = ['name_asc', 'name_desc', 'newest', 'oldest', 'stock_low', 'stock_high', 'price_low', 'price_high', 'best'] as const;
export type SortKey = (typeof SORT_KEYS)[number];
export const SORT_LABELS: Record<SortKey, string> = {
  name_asc: 'sortAZ', name_desc: 'sortZA', newest: 'sortNewest', oldest: 'sortOldest', stock_low: 'sortStockLow',
  stock_high: 'sortStockHigh', price_low: 'sortPriceLow', price_high: 'sortPriceHigh', best: 'sortBest',
};

export function readSort(): SortKey {
  try {
    const v = localStorage.getItem('inv_sort');
    return (SORT_KEYS as readonly string[]).includes(v ?? '') ? (v as SortKey) : 'name_asc';
  } catch {
    return 'name_asc';
  }
}

export function listFilter(q: { query: string; category: string; lowStock: boolean; sort: SortKey }, offset: number, first: boolean): ProductFilterArgs {
  const f: ProductFilterArgs = { query: q.query, category: q.category, lowStock: q.lowStock, offset, limit: 100 };
  if (!(first && q.lowStock && q.sort === 'name_asc')) f.sort = q.sort;
  return f;
}
