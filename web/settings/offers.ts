// Rules of the season-sale and offer editors, apart from the drawing: the
// state and badge of a list row, the boxes' typing rules, and the form ↔
// record mappings.
import type { SaleRule, Scheme } from '../core/contract';
import { parseRupees, paiseToInput } from '../catalog/values';
import { formatMoney } from '../core/money';
import { DAY_MS, startOfDay, shownAt } from '../core/days';

export type { SaleRule, Scheme };

/** Both dates of a period in Indian date form. */
export function periodText(startsAt: number, endsAt: number): string {
  return `${shownAt(startsAt, 'dayMonthYear')} – ${shownAt(endsAt, 'dayMonthYear')}`;
}

// -- season sales -------------------------------------------------------------

export type SaleState = 'off' | 'soon' | 'over' | 'on';

/** Dictionary key of each state; only `on` is highlighted. */
export const SALE_STATE_KEY: Record<SaleState, string> = {
  off: 'saleOff', soon: 'saleSoon', over: 'saleOver', on: 'saleOn',
};

/** A sale's state at `now`: both ends of its period belong to it. */
export function saleState(rule: Pick<SaleRule, 'isActive' | 'startsAt' | 'endsAt'>, now: number): SaleState {
  if (!rule.isActive) return 'off';
  if (now < rule.startsAt) return 'soon';
  if (now > rule.endsAt) return 'over';
  return 'on';
}

/** The category and brand a sale is on, joined by " · "; null when it is on everything. */
export function saleTarget(rule: Pick<SaleRule, 'category' | 'brand'>): string | null {
  const parts = [rule.category.trim(), rule.brand.trim()].filter((p) => p !== '');
  return parts.length ? parts.join(' · ') : null;
}

/** The percent box keeps digits and points, at most 4 characters. */
export function pctTyped(text: string): string {
  return text.replace(/[^\d.]/g, '').slice(0, 4);
}

export interface SaleForm {
  id: number | null;
  name: string;
  pct: string;
  category: string;
  brand: string;
  startsAt: number;
  endsAt: number;
  isActive: boolean;
}

/** A new sale: 10% on everything for the seven days from today, switched on. */
export function newSaleForm(now: number): SaleForm {
  const start = startOfDay(now);
  return {
    id: null, name: '', pct: '10', category: '', brand: '', startsAt: start, endsAt: start + 7 * DAY_MS - 1, isActive: true,
  };
}

export function saleToForm(rule: SaleRule): SaleForm {
  return { ...rule, id: rule.id ?? null, pct: String(rule.pct) };
}

/** The record sent to the core: a box that is no number sends 0, which the core refuses. */
export function formToSale(form: SaleForm): SaleRule {
  const pct = form.pct.trim() === '' ? NaN : Number(form.pct);
  return { ...form, pct: Number.isFinite(pct) ? pct : 0 };
}

// -- offers -------------------------------------------------------------------

export type OfferKind = 'BUY_GET' | 'MULTI_PRICE';
export type OfferTarget = 'product' | 'category';

/** A count box takes digits only and holds 0 to 100. */
export function countTyped(text: string): string {
  const digits = text.replace(/\D/g, '');
  if (digits === '') return '';
  return String(Math.min(100, Number(digits)));
}

/** The badge's words: `Buy`, x, `+`, y, `Get free` for buy-get; x, `=`, the price for a multi-price. */
export function offerBadge(s: Pick<Scheme, 'kind' | 'x' | 'y' | 'pricePaise'>, buy: string, free: string): string {
  if (s.kind === 'BUY_GET') return `${buy} ${s.x} + ${s.y} ${free}`;
  return `${s.x} = ${formatMoney(s.pricePaise, '₹', true)}`;
}

export interface OfferForm {
  id: number | null;
  name: string;
  kind: OfferKind;
  x: string;
  y: string;
  price: string;
  target: OfferTarget;
  productId: number | null;
  /** What the product search box shows. */
  productText: string;
  category: string;
  startsAt: number;
  endsAt: number;
  isActive: boolean;
}

/** A new offer: buy 2 get 1 for the thirty days from today, switched on. */
export function newOfferForm(now: number): OfferForm {
  const start = startOfDay(now);
  return {
    id: null, name: '', kind: 'BUY_GET', x: '2', y: '1', price: '', target: 'product', productId: null, productText: '',
    category: '', startsAt: start, endsAt: start + 30 * DAY_MS - 1, isActive: true,
  };
}

/** An offer in the form; `productName` is the name of its item, when it has one. */
export function offerToForm(s: Scheme, productName = ''): OfferForm {
  return {
    id: s.id ?? null,
    name: s.name,
    kind: s.kind === 'MULTI_PRICE' ? 'MULTI_PRICE' : 'BUY_GET',
    x: String(s.x),
    y: String(s.y),
    price: paiseToInput(s.pricePaise),
    target: s.productId != null || s.category === '' ? 'product' : 'category',
    productId: s.productId ?? null,
    productText: productName,
    category: s.category,
    startsAt: s.startsAt,
    endsAt: s.endsAt,
    isActive: s.isActive,
  };
}

const count = (text: string) => (text === '' ? 0 : Number(text));

/** The record sent to the core: the product or the category of the chosen target only. */
export function formToScheme(f: OfferForm): Scheme {
  return {
    id: f.id,
    name: f.name,
    kind: f.kind,
    x: count(f.x),
    y: count(f.y),
    pricePaise: parseRupees(f.price) ?? 0,
    productId: f.target === 'product' ? f.productId : null,
    category: f.target === 'category' ? f.category : '',
    startsAt: f.startsAt,
    endsAt: f.endsAt,
    isActive: f.isActive,
  };
}
