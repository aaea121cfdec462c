// Rules of the returns dialog: what each sold line can still give back, the
// stepper and the typed quantity, the money back and whether a typed number is a credit note's.
import type { ReturnInputArgs } from '../core/contract';

export type { CreditNote, ReturnResult, ReturnSource, ReturnSourceLine } from '../core/contract';
import type { CreditNote, ReturnSource, ReturnSourceLine } from '../core/contract';

export type RefundMode = 'CASH' | 'CARD' | 'UPI' | 'UDHAAR' | 'CREDIT_NOTE';

/** What the returns dialog sends: its refund modes only. */
export type ReturnInput = Omit<ReturnInputArgs, 'mode'> & { mode: RefundMode };

/** Chosen quantity per sold line id. */
export type Picked = Record<number, number>;

// Halves away from zero, as the core rounds its shares.
const roundHalfAway = (v: number) => Math.sign(v) * Math.round(Math.abs(v));

/**
 * A line's part of the refund: the bill's discount, added tax and round-off
 * spread over the lines in proportion. The core multiplies the same two
 * factors, so both give the same paise.
 */
export function returnShare(lineTotal: number, lineQty: number, chosenQty: number, billSubtotal: number, billTotal: number): number {
  if (!(lineQty > 0) || !(billSubtotal > 0)) return 0;
  const share = roundHalfAway(((chosenQty / lineQty) * lineTotal) * (billTotal / billSubtotal));
  return Number.isNaN(share) ? 0 : share;
}

export function remainingOf(line: Pick<ReturnSourceLine, 'qty' | 'returnedQty'>): number {
  return Math.max(0, line.qty - line.returnedQty);
}

/**
 * The stepper: minus takes 1 off; plus adds 1 while a whole one remains,
 * else what is left, so half a kilo left is chosen in one press.
 */
export function stepQty(chosen: number, remaining: number, dir: 1 | -1): number {
  const step = dir < 0 ? -1 : remaining - chosen >= 1 ? 1 : remaining - chosen;
  return Math.min(remaining, Math.max(0, Math.round((chosen + step) * 1000) / 1000));
}

/**
 * A quantity typed into a line's box: a plain number to the gram, as the box shows it ("0.25", "1.125"), no more
 * than what is left (a weight within half a gram of it is all of it); null for text that is no quantity, and
 * "small" for one above 0 that is less than a gram, the least a line is sold in.
 */
export function typedReturnQty(text: string, remaining: number): number | null | 'small' {
  const typed = text.trim();
  if (!/^(\d+(\.\d*)?|\.\d+)$/.test(typed)) return null;
  const v = Number(typed);
  if (v > remaining || Math.abs(v - remaining) < 0.0005) return remaining;
  const shown = Math.round(v * 1000) / 1000;
  return v > 0 && shown === 0 ? 'small' : shown;
}

export function chosenTotal(picked: Picked): number {
  return Object.values(picked).reduce((sum, q) => sum + q, 0);
}

/** The money back shown: the shares of the chosen quantities, never above what is left of the sale. */
export function moneyBack(bill: ReturnSource | null, picked: Picked): number {
  if (!bill) return 0;
  const shares = bill.lines.reduce(
    (sum, l) => sum + returnShare(l.totalPaise, l.qty, picked[l.itemId] ?? 0, bill.subtotalPaise, bill.totalPaise), 0);
  return Math.min(bill.totalPaise - bill.refundedPaise, shares);
}

/** The lines sent to the core: every chosen quantity above 0, by line id. */
export function returnLines(picked: Picked): { itemId: number; qty: number }[] {
  return Object.entries(picked)
    .map(([id, qty]) => ({ itemId: Number(id), qty }))
    .filter((l) => l.qty > 0)
    .sort((a, b) => a.itemId - b.itemId);
}

/** A typed number starting "cn" in any case names a credit note; anything else a bill. */
export function isCreditNoteNumber(text: string): boolean {
  return /^cn/i.test(text.trim());
}

export const noteLeft = (note: Pick<CreditNote, 'amountPaise' | 'usedPaise'>): number => note.amountPaise - note.usedPaise;
