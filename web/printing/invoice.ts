// The GST invoice's rules: the amount in words (Indian system), the title,
// the stamp, which columns show and the tax summary by rate.
import { gstinStateCode, isInterState, priceTimesQty, spreadByLargestRemainder, stateName } from '../core/money';
import { amountDue, invoiceDue, type GstInvoice } from './records';
import { lineMrp } from './rows';

const ONES = ['', 'One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten', 'Eleven', 'Twelve',
  'Thirteen', 'Fourteen', 'Fifteen', 'Sixteen', 'Seventeen', 'Eighteen', 'Nineteen'];
const TENS = ['', '', 'Twenty', 'Thirty', 'Forty', 'Fifty', 'Sixty', 'Seventy', 'Eighty', 'Ninety'];

function below100(n: number): string {
  if (n < 20) return ONES[n];
  return TENS[Math.floor(n / 10)] + (n % 10 ? ' ' + ONES[n % 10] : '');
}

function below1000(n: number): string {
  const h = Math.floor(n / 100);
  const rest = n % 100;
  return [h ? `${ONES[h]} Hundred` : '', rest ? below100(rest) : ''].filter((p) => p).join(' ');
}

export function numberInWords(value: number): string {
  const n = Math.floor(Math.abs(value));
  if (n === 0) return 'Zero';
  const crore = Math.floor(n / 10_000_000);
  const lakh = Math.floor((n % 10_000_000) / 100_000);
  const thousand = Math.floor((n % 100_000) / 1000);
  const rest = n % 1000;
  const parts: string[] = [];
  if (crore) parts.push(`${crore > 999 ? numberInWords(crore) : below1000(crore)} Crore`);
  if (lakh) parts.push(`${below100(lakh)} Lakh`);
  if (thousand) parts.push(`${below100(thousand)} Thousand`);
  if (rest) parts.push(below1000(rest));
  return parts.join(' ');
}

export function amountInWords(paise: number): string {
  const abs = Math.round(Math.abs(paise));
  const rupees = Math.floor(abs / 100);
  const p = abs % 100;
  return `Rupees ${numberInWords(rupees)}${p ? ` and ${numberInWords(p)} Paise` : ''} Only`;
}

export const invoiceDesigns = [
  { id: 'classic', label: 'designClassic' },
  { id: 'modern', label: 'designModern' },
  { id: 'compact', label: 'designCompact' },
  { id: 'bold', label: 'designBold' },
] as const;
export type InvoiceDesign = (typeof invoiceDesigns)[number]['id'];

const DESIGN_KEY = 'invoice.design';

export function storedDesign(): InvoiceDesign {
  try {
    const v = localStorage.getItem(DESIGN_KEY);
    return invoiceDesigns.find((d) => d.id === v)?.id ?? 'classic';
  } catch {
    return 'classic';
  }
}

export function storeDesign(d: InvoiceDesign): void {
  try {
    localStorage.setItem(DESIGN_KEY, d);
  } catch {
    // kept until the page reloads
  }
}

export function invoiceTitle(gstType: string): string {
  return gstType === 'REGULAR' ? 'TAX INVOICE' : gstType === 'COMPOSITION' ? 'BILL OF SUPPLY' : 'INVOICE';
}

export type Stamp = { text: string; tone: 'green' | 'red' } | null;

export function invoiceStamp(inv: GstInvoice): Stamp {
  const bill = inv.bill;
  if (bill.kind === 'return') return null;
  const due = invoiceDue(inv);
  if (due <= 0) return { text: 'PAID', tone: 'green' };
  const paidSome = bill.extra.paidNowPaise > 0 || due < amountDue(bill);
  return { text: paidSome ? 'PART PAID' : 'DUE', tone: 'red' };
}

/** The invoice button's text key: a shop without a GSTIN prints a plain "INVOICE", and says so. */
export function invoiceButtonKey(shop: { gstin?: string | null; gstEnabled?: boolean } | null | undefined): string {
  return shop?.gstEnabled && (shop.gstin ?? '').trim() !== '' ? 'invoiceButton' : 'invoicePlainButton';
}

export function showsGstColumns(inv: GstInvoice): boolean {
  return inv.gstType === 'REGULAR' && inv.lines.length === inv.bill.lines.length;
}

export function showsMrpColumn(inv: GstInvoice, mrpOn: boolean): boolean {
  return mrpOn && inv.bill.lines.some((l, i) => lineMrp(inv.bill, i) > l.pricePaise);
}

/** "State (07)" of a GSTIN whose first two characters are a known state code; empty otherwise. */
export function gstinState(gstin: string): string {
  const code = gstinStateCode(gstin);
  const name = code ? stateName(code) : '';
  return name ? `${name} (${code})` : '';
}

export interface TaxRow {
  rate: number;
  taxablePaise: number;
  taxPaise: number;
  cgst: number;
  sgst: number;
}

export function taxSummary(inv: GstInvoice): { interState: boolean; rows: TaxRow[] } {
  const byRate = new Map<number, TaxRow>();
  for (const l of inv.lines) {
    const r = byRate.get(l.rate) ?? { rate: l.rate, taxablePaise: 0, taxPaise: 0, cgst: 0, sgst: 0 };
    r.taxablePaise += l.taxablePaise;
    r.taxPaise += l.taxPaise;
    byRate.set(l.rate, r);
  }
  const rows = [...byRate.values()].sort((a, b) => a.rate - b.rate);
  for (const r of rows) {
    r.cgst = Math.floor(r.taxPaise / 2);
    r.sgst = r.taxPaise - r.cgst;
  }
  return { interState: isInterState(inv.shopGstin, inv.buyerGstin), rows };
}

/** The buyer GSTIN as typed: upper case, no white space, at most 15 characters. */
export function cleanGstin(text: string): string {
  return text.toUpperCase().replace(/\s+/g, '').slice(0, 15);
}

/** One row of the items table; every figure follows from the ones before it. */
export interface InvoiceLine {
  grossPaise: number; // Qty x Rate
  discountPaise: number; // the line's own discount and its share of the bill's, taken off the gross
  taxablePaise: number;
  taxPaise: number;
  amountPaise: number; // Taxable + GST
}

/**
 * The items table's figures: Qty x Rate - Discount gives the amount (prices with GST in them) or the taxable value
 * (GST added on top), and Taxable + GST = Amount. The bill's discount is spread over the lines as the counter
 * spread it for GST; without GST lines it is spread the same way.
 */
export function invoiceLines(inv: GstInvoice): InvoiceLine[] {
  const bill = inv.bill;
  const base = bill.subtotalPaise - bill.discountPaise;
  const gstAdded = bill.totalPaise - bill.roundOffPaise - base > 0;
  const shares = showsGstColumns(inv)
    ? inv.lines.map((g) => ({ taxable: g.taxablePaise, tax: g.taxPaise }))
    : spreadByLargestRemainder(bill.lines.map((l) => l.totalPaise), base).map((s) => ({ taxable: s, tax: 0 }));
  return bill.lines.map((l, i) => {
    const { taxable, tax } = shares[i];
    const gross = priceTimesQty(l.pricePaise, l.qty);
    return { grossPaise: gross, discountPaise: gross - (gstAdded ? taxable : taxable + tax), taxablePaise: taxable, taxPaise: tax, amountPaise: taxable + tax };
  });
}
