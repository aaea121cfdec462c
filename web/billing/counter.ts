// The billing screen's own state besides the cart, the add and save steps
// every panel shares, and the sounds of the counter.
import { useEffect, useRef } from 'react';
import { create } from 'zustand';
import { api, errorText } from '../core/api';
import { focusNextFrame } from '../core/focus';
import { modalOpen } from '../core/modal';
import { t } from '../core/i18n';
import { lowStockText } from '../core/notices';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { afterSave } from './afterSave';
import { sendLoyaltyAfterSale } from '../loyalty/messages';
import { autoSendBill } from '../wa/sendBill';
import { cartStore, useRunningOffers } from './cart';
import type { CatalogItem, Salesman } from './records';
import { buildDraft, derive, looksLikeCode, scannedQty } from './rules';

export type Overlay = 'customer' | 'held' | 'clear' | 'salesman' | 'returns' | null;

interface CounterUi {
  overlay: Overlay;
  discountOpen: boolean;
  saving: boolean;
  salesmen: Salesman[];
  /** Rises with each return saved here: figures of the day read before it are old. */
  salesChanged: number;
  open: (o: Overlay) => void;
  setDiscountOpen: (on: boolean) => void;
  noteSalesChanged: () => void;
}

export const useCounterUi = create<CounterUi>((set) => ({
  overlay: null,
  discountOpen: false,
  saving: false,
  salesmen: [],
  salesChanged: 0,
  open: (overlay) => set({ overlay }),
  setDiscountOpen: (discountOpen) => set({ discountOpen }),
  noteSalesChanged: () => set((s) => ({ salesChanged: s.salesChanged + 1 })),
}));

let audio: AudioContext | null = null;

/** A short high tone for a good scan or save, a low one for a miss. */
export function beep(kind: 'ok' | 'error'): void {
  try {
    audio ??= new AudioContext();
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    osc.frequency.value = kind === 'ok' ? 1400 : 300;
    gain.gain.value = 0.06;
    osc.connect(gain).connect(audio.destination);
    osc.start();
    osc.stop(audio.currentTime + (kind === 'ok' ? 0.07 : 0.2));
  } catch {
    // no sound on this machine
  }
}

// Alt and a letter for the counter's tasks beside the payment panel's keys
// (see Payment.tsx); none is a browser's or the counter's own.
export const TASK_KEYS = { oldDue: 'O', points: 'P', coupon: 'T' } as const;

/** Runs `run` on Alt and the letter while the counter is in front: no picker, dialog or saved bill over it. */
export function useTaskKey(letter: string, run: () => void, on = true): void {
  const latest = useRef(run);
  latest.current = run;
  useEffect(() => {
    if (!on) return;
    const onKey = (e: KeyboardEvent) => {
      if (!e.altKey || e.ctrlKey || e.metaKey || e.code !== `Key${letter}`) return;
      if (useCounterUi.getState().overlay || cartStore.getState().lastBill || modalOpen()) return;
      e.preventDefault();
      latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [letter, on]);
}

export const notice = (text: string, tone: 'ok' | 'error' = 'ok') => useToasts.getState().show(text, tone);

// Keys typed on the saved bill, for the next bill's scan box to start with.
let typedAhead = '';

/** Starts the next bill with what was typed on the saved bill, as a scan starts it. */
export function startNextWith(text: string): void {
  typedAhead = text;
  cartStore.getState().dismissLastBill();
}

/** What the next bill's scan box starts with; read once. */
export function takeTypedAhead(): string {
  const text = typedAhead;
  typedAhead = '';
  return text;
}

export function focusScan(): void {
  focusNextFrame(() => document.querySelector<HTMLElement>('input[data-scan-target]'));
}

/** Puts an item on the bill, from any panel; `given` when the quantity was typed with it. */
export function addItem(item: CatalogItem, qty = 1, given = false): void {
  cartStore.getState().addProduct(item, qty, given);
  beep('ok');
  if (item.trackStock && item.stock <= 0) notice(`${item.name}: ${t('outOfStock')}`, 'error');
}

export function notFound(code: string): void {
  beep('error');
  notice(looksLikeCode(code) ? t('barcodeNotFound', { code }) : t('nameNotFound', { name: code }), 'error');
}

/**
 * A code from the scan box or the scanner: the item of that barcode, store
 * code or scale label, as many times as typed before it (a scale label's
 * weight or count times that).
 */
export async function addByBarcode(code: string, times = 1, typed = false): Promise<boolean> {
  try {
    const item = await api.findByBarcode(code);
    if (!item) return false;
    addItem(item, scannedQty(item.scanQty, times), typed);
    return true;
  } catch {
    return false;
  }
}

/** A code a scanner typed outside the scan box: added as the scan box adds it, or a miss. */
export async function addScanned(code: string): Promise<void> {
  if (!(await addByBarcode(code))) notFound(code);
}

// Set before the first await, so a second F12 in the same moment finds it.
let saving = false;

/** Saves the bill (new or changed); the cart stays as it was when the core refuses. */
export async function saveBill(print: boolean): Promise<void> {
  const c = cartStore.getState();
  if (saving || c.items.length === 0 || (c.payMode === 'UDHAAR' && !c.customer)) return;
  const shop = useShop.getState().shop;
  const d = derive(c, shop, useRunningOffers.getState().running);
  if (d.refusedLine) {
    beep('error');
    notice(t('qtyRefusedSave', { name: d.refusedLine.name ?? d.refusedLine.product.name, text: c.refusedQty[d.refusedLine.key] }), 'error');
    return;
  }
  if (!d.canSave) return;
  const draft = buildDraft(c, d);
  saving = true;
  useCounterUi.setState({ saving: true });
  try {
    const editing = c.editing;
    const bill = editing ? await api.updateBill(editing.id, draft) : await api.saveBill(draft);
    if (editing) notice(t('billChanged', { label: editing.label }));
    cartStore.getState().finish(bill);
    lowStockText(bill, t).then((text) => text && notice(text, 'error')).catch(() => {});
    beep('ok');
    afterSave(bill, { print: print && !!shop, cash: bill.paymentMode === 'CASH' }).catch((e) =>
      notice(`${t('printFailed')}: ${errorText(e)}`, 'error'));
    if (!editing && shop && bill.customer) void sendLoyaltyAfterSale(bill, shop);
    void autoSendBill(bill, shop, t, (text) => notice(text, 'error'));
  } catch (e) {
    beep('error');
    notice(errorText(e), 'error');
  } finally {
    saving = false;
    useCounterUi.setState({ saving: false });
  }
}
