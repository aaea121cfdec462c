// The bill being built at the counter: its lines, customer, discounts and
// payment, the carts on hold and the bill saved last. Every panel of the
// billing screen reads and changes this one store.
import { create } from 'zustand';
import { api } from '../core/api';
import { computeBillTotals, type BillTotals, type CartLineInput, type CouponTerms, type GstOptions } from '../core/money';
import type { BillLine, CartSalesman, CatalogItem, Customer, SavedBill, Scheme } from './records';
import { useSession } from '../core/session';
import { updateHooks, useUpdate } from '../core/update';
import { isPointsNote } from '../printing/rows';

export type { Scheme } from './records';
export { couponDiscount } from '../core/money';

export interface CartLine {
  key: string;
  product: CatalogItem;
  qty: number;
  pricePaise: number;
  discount: number;
  discountType: string;
  name?: string;
  scheme?: string;
}

export interface CartCreditNote {
  id: number;
  number: string;
  remainingPaise: number;
}

export interface CartCoupon extends CouponTerms {
  code: string;
  title: string;
}

export interface BillExtra {
  paidNow: string;
  prevDue: string;
  billDate: number | null;
  gstOff: boolean;
  buyerName: string;
  buyerGstin: string;
}

export interface HeldBill {
  id: string;
  at: number;
  items: CartLine[];
  customer: Customer | null;
  billDiscountPaise: number;
  salesman: CartSalesman | null;
  creditNote: CartCreditNote | null;
  coupon: CartCoupon | null;
  /** Absent in carts held before refusals were kept. */
  refusedQty?: Record<string, string>;
}

export type PayMode = 'CASH' | 'UPI' | 'CARD' | 'UDHAAR';

export interface CartState {
  items: CartLine[];
  selectedKey: string | null;
  flashKey: string | null;
  editQtyKey: string | null;
  /** A line's quantity box holding a text it refused: the bill is not saved until it is typed again. */
  refusedQty: Record<string, string>;
  customer: Customer | null;
  salesman: CartSalesman | null;
  creditNote: CartCreditNote | null;
  coupon: CartCoupon | null;
  billDiscountPaise: number;
  extra: BillExtra;
  /** The saved bill being changed, with what its customer had paid at the counter. */
  editing: { id: number; label: string; paidPaise: number } | null;
  payMode: PayMode;
  cashGiven: string;
  held: HeldBill[];
  lastBill: SavedBill | null;
  /** For a changed bill just saved: what its customer had paid before the change. */
  lastBillWas: number | null;
}

export interface CartActions {
  /** `given`: the quantity was typed with the item, so a loose item's weight box stays shut. */
  addProduct: (item: CatalogItem, qty?: number, given?: boolean) => void;
  setQty: (key: string, qty: number) => void;
  refuseQty: (key: string, text: string | null) => void;
  step: (key: string, delta: number) => void;
  remove: (key: string) => void;
  select: (key: string | null) => void;
  moveSelection: (step: number) => void;
  clear: () => void;
  setCustomer: (c: Customer | null) => void;
  setSalesman: (s: CartSalesman | null) => void;
  setCreditNote: (n: CartCreditNote | null) => void;
  setCoupon: (c: CartCoupon | null) => void;
  setBillDiscount: (paise: number) => void;
  setPayMode: (mode: PayMode) => void;
  setCashGiven: (text: string) => void;
  setExtra: (part: Partial<BillExtra>) => void;
  updateLine: (key: string, fields: Partial<Pick<CartLine, 'pricePaise' | 'discount' | 'discountType' | 'name'>>) => void;
  hold: () => void;
  recall: (id: string) => void;
  finish: (bill: SavedBill) => void;
  dismissLastBill: () => void;
  doneEditQty: () => void;
  startEdit: (bill: SavedBill, lines: CartLine[], extra: BillExtra) => void;
}

export const emptyExtra = (): BillExtra => ({ paidNow: '', prevDue: '', billDate: null, gstOff: false, buyerName: '', buyerGstin: '' });

const emptyBill = () => ({
  items: [] as CartLine[], selectedKey: null, flashKey: null, editQtyKey: null, refusedQty: {}, customer: null, salesman: null,
  creditNote: null, coupon: null, billDiscountPaise: 0, extra: emptyExtra(), editing: null,
  payMode: 'CASH' as PayMode, cashGiven: '',
});

let keyCounter = 0;

/** A key no other line of this front end's life has: the time and a counter. */
export function newLineKey(): string {
  return `l${Date.now().toString(36)}${(keyCounter++).toString(36)}`;
}

/** What the customer handed over for a saved bill: the bill less its credit note, or on udhaar the part paid now. */
export function paidAtCounter(b: SavedBill): number {
  return b.paymentMode === 'UDHAAR' ? b.extra.paidNowPaise : b.totalPaise - b.creditPaise;
}

const round3 = (n: number) => Math.round(n * 1000) / 1000;

/** Gives loyalty points back when a points credit note leaves the cart unused. */
export function releasePointsNote(note: CartCreditNote | null): void {
  if (note && isPointsNote(note.number)) api.loyaltyUnredeem(note.id).catch(() => {});
}

function without(map: Record<string, string>, key: string): Record<string, string> {
  if (!(key in map)) return map;
  const rest = { ...map };
  delete rest[key];
  return rest;
}

function sameLine(line: CartLine, item: CatalogItem): boolean {
  if (line.product.id !== item.id || line.pricePaise !== item.pricePaise) return false;
  return item.id !== 0 || (line.product.name === item.name && line.product.variant === item.variant);
}

export const cartStore = create<CartState & CartActions>((set, get) => ({
  ...emptyBill(),
  held: [],
  lastBill: null,
  lastBillWas: null,

  addProduct: (item, qty = 1, given = false) => {
    const s = get();
    const found = item.loose ? undefined : s.items.find((l) => sameLine(l, item));
    if (found) {
      set({
        items: s.items.map((l) => (l === found ? { ...l, qty: l.qty + qty } : l)),
        selectedKey: found.key, flashKey: found.key, lastBill: null,
      });
      return;
    }
    const key = newLineKey();
    const line: CartLine = {
      key, product: item, qty, pricePaise: item.pricePaise, discount: item.discount,
      discountType: item.discountType || 'PERCENTAGE',
    };
    set({
      items: [...s.items, line], selectedKey: key, flashKey: key, lastBill: null,
      editQtyKey: item.loose && item.scanQty == null && !given ? key : s.editQtyKey,
    });
  },
  setQty: (key, qty) =>
    set((s) => ({
      items: s.items.map((l) => (l.key === key ? { ...l, qty: Math.max(0, round3(qty)) } : l)),
      refusedQty: without(s.refusedQty, key),
    })),
  refuseQty: (key, text) =>
    set((s) => ({ refusedQty: text === null ? without(s.refusedQty, key) : { ...s.refusedQty, [key]: text } })),
  step: (key, delta) => {
    const line = get().items.find((l) => l.key === key);
    if (!line) return;
    const qty = round3(line.qty + delta);
    if (qty <= 0) get().remove(key);
    else set((s) => ({ items: s.items.map((l) => (l.key === key ? { ...l, qty } : l)), flashKey: key, refusedQty: without(s.refusedQty, key) }));
  },
  remove: (key) =>
    set((s) => {
      const at = s.items.findIndex((l) => l.key === key);
      if (at < 0) return {};
      const items = s.items.filter((l) => l.key !== key);
      const next = items[at] ?? items[items.length - 1];
      return { items, selectedKey: next ? next.key : null, refusedQty: without(s.refusedQty, key) };
    }),
  select: (key) => set({ selectedKey: key }),
  moveSelection: (step) =>
    set((s) => {
      if (s.items.length === 0) return {};
      const at = s.items.findIndex((l) => l.key === s.selectedKey);
      const from = at < 0 ? s.items.length : at;
      const to = Math.min(s.items.length - 1, Math.max(0, from + step));
      return { selectedKey: s.items[to].key };
    }),
  clear: () => {
    releasePointsNote(get().creditNote);
    set(emptyBill());
  },
  setCustomer: (customer) =>
    set((s) => ({
      customer,
      payMode: !customer && s.payMode === 'UDHAAR' ? 'CASH' : s.payMode,
      extra: { ...s.extra, prevDue: '', paidNow: '' },
    })),
  setSalesman: (salesman) => set({ salesman }),
  setCreditNote: (creditNote) => {
    const old = get().creditNote;
    if (old && old.id !== creditNote?.id) releasePointsNote(old);
    set({ creditNote, lastBill: null });
  },
  setCoupon: (coupon) => set({ coupon, lastBill: null }),
  setBillDiscount: (paise) => set({ billDiscountPaise: Math.max(0, Math.round(paise)) }),
  setPayMode: (payMode) => set({ payMode, cashGiven: '' }),
  setCashGiven: (cashGiven) => set({ cashGiven }),
  setExtra: (part) => set((s) => ({ extra: { ...s.extra, ...part } })),
  updateLine: (key, fields) =>
    set((s) => ({
      items: s.items.map((l) => {
        if (l.key !== key) return l;
        const next = { ...l, ...fields };
        if ('name' in fields && fields.name === undefined) delete next.name;
        return next;
      }),
      flashKey: key,
    })),
  hold: () => {
    const s = get();
    if (s.items.length === 0) return;
    set({ ...emptyBill(), held: [heldOf(s), ...s.held] });
  },
  recall: (id) => {
    const s = get();
    const chosen = s.held.find((h) => h.id === id);
    if (!chosen) return;
    const rest = s.held.filter((h) => h.id !== id);
    const held = s.items.length > 0 ? [heldOf(s), ...rest] : rest;
    const items = chosen.items ?? [];
    set({
      ...emptyBill(), held,
      items, customer: chosen.customer ?? null, billDiscountPaise: chosen.billDiscountPaise ?? 0,
      salesman: chosen.salesman ?? null, creditNote: chosen.creditNote ?? null, coupon: chosen.coupon ?? null,
      refusedQty: chosen.refusedQty ?? {},
      selectedKey: items.length ? items[items.length - 1].key : null,
    });
  },
  finish: (bill) => set({ ...emptyBill(), lastBill: bill, lastBillWas: get().editing?.paidPaise ?? null }),
  dismissLastBill: () => set({ lastBill: null, lastBillWas: null }),
  doneEditQty: () => set({ editQtyKey: null }),
  startEdit: (bill, lines, extra) => {
    set({
      ...emptyBill(), items: lines, customer: bill.customer ?? null, billDiscountPaise: bill.discountPaise,
      // A bill a credit note (or points) paid in full is stored under it; a change pays in cash.
      payMode: bill.paymentMode && !['CREDIT_NOTE', 'POINTS'].includes(bill.paymentMode) ? (bill.paymentMode as PayMode) : 'CASH', extra,
      editing: { id: bill.id, label: bill.label, paidPaise: paidAtCounter(bill) }, lastBill: null,
    });
    const code = bill.extra?.couponCode;
    if (!code) return;
    // The saved discount holds the coupon's part: put the coupon back and keep only the cashier's part.
    api.couponCheck(code, bill.customer?.id ?? null, bill.subtotalPaise, bill.id).then((a) => {
      if (get().editing?.id !== bill.id) return;
      set({
        coupon: couponFromCheck(a),
        billDiscountPaise: Math.max(0, bill.discountPaise - (bill.extra?.couponDiscountPaise ?? 0)),
      });
    }, () => {});
  },
}));

function heldOf(s: CartState): HeldBill {
  return {
    id: newLineKey(), at: Date.now(), items: s.items, customer: s.customer, billDiscountPaise: s.billDiscountPaise,
    salesman: s.salesman, creditNote: s.creditNote, coupon: s.coupon, refusedQty: s.refusedQty,
  };
}

let heldSyncStarted = false;

/** Reads the held carts once, then mirrors every change of them to the core. */
export async function startHeldSync(): Promise<void> {
  if (heldSyncStarted) return;
  heldSyncStarted = true;
  try {
    const parsed: unknown = JSON.parse(await api.loadHeld());
    if (Array.isArray(parsed) && parsed.length > 0) cartStore.setState({ held: parsed as HeldBill[] });
  } catch {
    // no held carts to bring back
  }
  cartStore.subscribe((s, before) => {
    if (s.held !== before.held) api.saveHeld(JSON.stringify(s.held)).catch(() => {});
  });
}

/** The bill in progress as it is kept in the core: what a restart must not lose. */
export type OpenCart = Pick<CartState,
  'items' | 'customer' | 'salesman' | 'creditNote' | 'coupon' | 'billDiscountPaise' | 'extra' | 'editing' | 'payMode' | 'cashGiven' | 'refusedQty'>;

const OPEN_FIELDS = ['items', 'customer', 'salesman', 'creditNote', 'coupon', 'billDiscountPaise', 'extra', 'editing', 'payMode', 'cashGiven', 'refusedQty'] as const;

/** The cart's part worth keeping, or null for a cart with nothing on it. */
export function openCartOf(s: CartState): OpenCart | null {
  if (s.items.length === 0 && !s.customer && !s.creditNote && !s.coupon && !s.editing) return null;
  const out: Record<string, unknown> = {};
  for (const f of OPEN_FIELDS) out[f] = s[f];
  return out as OpenCart;
}

/** Sends each text in turn, only the newest of those that came in while one was on its way. */
export function latestWriter(send: (text: string) => Promise<unknown>): (text: string) => void {
  let busy = false;
  let next: string | null = null;
  const run = (text: string) => {
    busy = true;
    send(text).catch(() => {}).finally(() => {
      busy = false;
      if (next !== null) {
        const t = next;
        next = null;
        run(t);
      }
    });
  };
  return (text) => {
    if (busy) next = text;
    else run(text);
  };
}

let openSyncStarted = false;

/** Brings back the bill that was open when the program last stopped, then keeps every change of it in the core. */
export async function startOpenCartSync(): Promise<void> {
  if (openSyncStarted) return;
  openSyncStarted = true;
  try {
    const kept: unknown = JSON.parse(await api.loadOpenCart());
    const now = cartStore.getState();
    if (kept && typeof kept === 'object' && Array.isArray((kept as OpenCart).items) && !now.lastBill && !openCartOf(now)) {
      const c = kept as OpenCart;
      cartStore.setState({ ...c, extra: { ...emptyExtra(), ...c.extra }, refusedQty: c.refusedQty ?? {}, selectedKey: c.items.length ? c.items[c.items.length - 1].key : null });
    }
  } catch {
    // nothing kept, or a text that is not a cart: start empty
  }
  const write = latestWriter((text) => api.saveOpenCart(text));
  cartStore.subscribe((s, before) => {
    if (OPEN_FIELDS.some((f) => s[f] !== before[f])) write(JSON.stringify(openCartOf(s)));
  });
}

/** The line as the bill computation reads it. */
export function lineForBill(l: CartLine): CartLineInput {
  return { pricePaise: l.pricePaise, qty: l.qty, discount: l.discount, discountType: l.discountType, gstRate: l.product.gstRate ?? null };
}

export function billFor(lines: CartLine[], billDiscountPaise: number, gst: GstOptions, roundOff: boolean): BillTotals {
  return computeBillTotals({ lines: lines.map(lineForBill), billDiscountPaise, gst, roundOff });
}

export function couponFromCheck(a: CartCoupon): CartCoupon {
  return {
    code: a.code, title: a.title, kind: a.kind, percent: a.percent, flatPaise: a.flatPaise,
    maxDiscountPaise: a.maxDiscountPaise, minBillPaise: a.minBillPaise,
  };
}

/** Quick cash amounts for a bill of A paise: exact whole rupees, then the next round notes. */
export function cashChips(amountPaise: number): number[] {
  const r = Math.ceil(amountPaise / 100);
  const out: number[] = [];
  for (const step of [1, 10, 50, 100, 500, 2000]) {
    const v = Math.ceil(r / step) * step;
    if (!out.includes(v)) out.push(v);
  }
  return out.slice(0, 4).map((v) => v * 100);
}

// -- offers --------------------------------------------------------------

export function offerSaving(s: Scheme, qty: number, pricePaise: number): number {
  if (s.kind === 'BUY_GET') return Math.floor(qty / (s.x + s.y)) * s.y * pricePaise;
  if (s.kind === 'MULTI_PRICE') return Math.max(0, Math.floor(qty / s.x) * (s.x * pricePaise - s.pricePaise));
  return 0;
}

export function applyOffers(lines: CartLine[], offers: Scheme[]): CartLine[] {
  return lines.map((l) => {
    const gross = l.pricePaise * l.qty;
    const own = l.discountType === 'PERCENTAGE' ? (gross * l.discount) / 100 : Math.min(l.discount, l.pricePaise) * l.qty;
    let best: Scheme | null = null;
    let bestSaving = 0;
    for (const s of offers) {
      const hit = s.productId != null
        ? l.product.id === s.productId
        : s.category.toLowerCase() === (l.product.category ?? '').toLowerCase();
      if (!hit) continue;
      const saving = offerSaving(s, l.qty, l.pricePaise);
      if (saving > bestSaving) {
        best = s;
        bestSaving = saving;
      }
    }
    if (!best || gross <= 0 || bestSaving <= own) return { ...l, scheme: '' };
    return { ...l, discountType: 'PERCENTAGE', discount: (bestSaving / gross) * 100, scheme: best.name };
  });
}

interface RunningOffers {
  running: Scheme[];
  load: () => Promise<void>;
}

export const useRunningOffers = create<RunningOffers>((set) => ({
  running: [],
  load: async () => {
    try {
      set({ running: await api.runningSchemes() });
    } catch {
      // this build or this shop has no offers: bills are made without them
      set({ running: [] });
    }
  },
}));

export type { BillLine };

// The saved-bill panel belongs to whoever saved it: a lock or another user at the counter starts on a new bill.
useSession.subscribe((s, before) => {
  const who = (i: typeof s.info) => (i ? `${i.locked ? 'locked' : 'open'}:${i.user?.id ?? ''}` : '');
  if (who(s.info) !== who(before.info) && cartStore.getState().lastBill) cartStore.getState().dismissLastBill();
});

// The update dialog warns of a bill still open at the counter.
updateHooks.cartLines = () => cartStore.getState().items.length;
cartStore.subscribe((s, before) => {
  if ((s.items.length > 0) !== (before.items.length > 0)) useUpdate.getState().counterChanged();
});
