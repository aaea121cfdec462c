// The rows of a receipt's totals block and the tests that decide how a
// receipt travels; shared by the canvas receipt and the on-screen preview.
import { formatAmount, formatQty, priceTimesQty } from '../core/money';
import { amountDue, type SavedBill, type SavedBillLine, type Shop } from './records';
import { englishWords, type ReceiptWords } from './words';

export interface Row {
  left: string;
  right: string;
  size: number;
  bold: boolean;
}

export interface ReceiptOptions {
  lang?: string;
  showMrp?: boolean;
  note?: string;
  logo?: string;
  qrSvg?: string;
}

const money = formatAmount;
const row = (left: string, right: string, size = 22, bold = false): Row => ({ left, right, size, bold });

function couponPart(bill: SavedBill): number {
  return bill.extra.couponCode ? (bill.extra.couponDiscountPaise ?? 0) : 0;
}

export function discountRows(bill: SavedBill, w: ReceiptWords = englishWords): Row[] {
  const coupon = couponPart(bill);
  const out: Row[] = [];
  if (bill.discountPaise - coupon > 0) out.push(row(w.discount, '-' + money(bill.discountPaise - coupon)));
  if (coupon > 0) out.push(row(`${w.coupon ?? 'Coupon'} ${bill.extra.couponCode}`, '-' + money(coupon)));
  return out;
}

/** A credit note a loyalty points redemption made. */
export const isPointsNote = (number: string | null | undefined): boolean => !!number && number.startsWith('PTS-');

export function paymentRows(bill: SavedBill, w: ReceiptWords = englishWords): Row[] {
  const x = bill.extra;
  if (bill.kind === 'return') {
    const refund = -bill.totalPaise;
    const how = bill.paymentMode === 'CREDIT_NOTE'
      ? `Credit note ${bill.creditNote}`
      : bill.paymentMode === 'UDHAAR' ? 'Taken off udhaar' : `Given back (${bill.paymentMode})`;
    const out = [row(w.refund, '₹' + money(refund), 30, true), row(how, money(refund))];
    if (bill.paymentMode === 'CREDIT_NOTE') out.push(row('Use it on your next purchase', '', 20));
    return out;
  }
  const out = [row(w.total, '₹' + money(bill.totalPaise), 30, true)];
  if (bill.creditPaise > 0) {
    const what = isPointsNote(bill.creditNote) ? w.pointsUsed ?? englishWords.pointsUsed! : `Credit note ${bill.creditNote}`;
    out.push(row(what, '-' + money(bill.creditPaise)));
  }
  const due = bill.totalPaise - bill.creditPaise;
  if (bill.paymentMode === 'UDHAAR') {
    if (x.paidNowPaise > 0) out.push(row(w.paidNow, money(x.paidNowPaise)));
    out.push(row(w.onUdhaar, money(due - x.paidNowPaise)));
  } else if (due > 0) {
    const cash = bill.paymentMode === 'CASH';
    out.push(row(`${w.paid} (${bill.paymentMode})`, money(cash && bill.cashGivenPaise > 0 ? bill.cashGivenPaise : due)));
    if (cash && bill.cashGivenPaise > due + x.prevDuePaidPaise) {
      out.push(row(w.change, money(bill.cashGivenPaise - due - x.prevDuePaidPaise)));
    }
  }
  if (x.prevDuePaidPaise > 0) {
    const left = bill.paymentMode === 'UDHAAR' ? due - x.paidNowPaise : 0;
    out.push(
      row(w.prevDue, money(x.prevDueBeforePaise)),
      row(w.grandTotal, money(bill.totalPaise + x.prevDueBeforePaise)),
      row(w.oldDueReceived, money(x.prevDuePaidPaise)),
      row(w.outstanding, '₹' + money(x.prevDueBeforePaise - x.prevDuePaidPaise + left), 26, true),
    );
  }
  return out;
}

export function pointsRows(bill: SavedBill, w: ReceiptWords = englishWords): Row[] {
  const balance = bill.extra.pointsBalance;
  if (balance === undefined || balance === null) return [];
  const earned = bill.extra.pointsEarned ?? 0;
  const out: Row[] = [];
  if (earned !== 0) out.push(row(w.pointsEarned ?? 'Points earned', (earned > 0 ? '+' : '') + String(earned), 22, true));
  out.push(row(w.pointsBalance ?? 'Points balance', String(balance), 22, true));
  return out;
}

/**
 * A line's quantity row and, when its own discount took something off, a row for that under it: the line stands at
 * its full price and the discount is a figure of its own, so the rows add up by eye to the subtotal.
 */
export function lineRows(l: SavedBillLine, w: ReceiptWords = englishWords, times = ' × '): Row[] {
  const qty = `${formatQty(l.qty)}${times}${money(l.pricePaise)}`;
  const gross = priceTimesQty(l.pricePaise, l.qty);
  if (!(l.discount > 0) || gross === l.totalPaise) return [row(qty, money(l.totalPaise), 21)];
  const how = l.discountType === 'PERCENTAGE'
    ? `${Number(Math.min(100, l.discount).toFixed(2))}%`
    : `${money(Math.min(l.pricePaise, Math.round(l.discount)))}${times}${formatQty(l.qty)}`;
  return [row(qty, money(gross), 21), row(`${w.discount} ${how}`, money(l.totalPaise - gross), 21)];
}

/** The shop's address line by line, as typed. */
export function addressLines(address: string | undefined | null): string[] {
  return (address ?? '').split(/\r\n|\r|\n/).map((l) => l.trim()).filter((l) => l);
}

/** The MRP of a line by its position; 0 when the bill keeps none. */
export function lineMrp(bill: SavedBill, index: number): number {
  return bill.extra.lineMrps?.[index] ?? 0;
}

export function hasMrpAbovePrice(bill: SavedBill, options: ReceiptOptions): boolean {
  return !!options.showMrp && bill.lines.some((l, i) => lineMrp(bill, i) > l.pricePaise);
}

/** Whether a text needs more than the printer's own characters (the rupee sign it has). */
export function hasNonAscii(texts: readonly (string | undefined | null)[]): boolean {
  return texts.some((t) => !!t && [...t].some((c) => c !== '₹' && c.codePointAt(0)! > 126));
}

export function receiptTexts(bill: SavedBill, shop: Shop): string[] {
  return [
    shop.name, shop.address ?? '', bill.customer?.name ?? '', bill.salesman,
    ...bill.lines.flatMap((l) => [l.name, l.variant]),
  ];
}

export function paperDots(paperMm: number): number {
  return paperMm >= 80 ? 576 : 384;
}

export function lineTitle(name: string, variant: string): string {
  return variant ? `${name} (${variant})` : name;
}

/** The customer's row: name and phone, empty parts left out. */
export function customerText(bill: SavedBill): string {
  return [bill.customer?.name, bill.customer?.phone].filter((p) => !!p).join(' · ');
}

/** The buyer's row; "GSTIN" is tied to its number, so a long row wraps before the pair, never inside it. */
export function buyerText(bill: SavedBill): string {
  const { buyerName, buyerGstin } = bill.extra;
  return [buyerName, buyerGstin ? `GSTIN\u00A0${buyerGstin}` : ''].filter((p) => !!p).join(' · ');
}

const dateTime = new Intl.DateTimeFormat('en-IN', {
  day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hour12: true,
});

/** The bill's time as the receipt prints it: 14/12/2026 02:56 pm. */
export function billTime(ms: number): string {
  return dateTime.format(new Date(ms)).replace(',', '');
}

export { amountDue };
