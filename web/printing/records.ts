// The saved bill and the printer settings as the core answers them.
import type { GstInvoice } from '../core/contract';
import type { SavedBill, ShopProfile } from '../core/records';

export type { BillCustomer, BillLine as SavedBillLine, SavedBill, SavedExtras } from '../core/records';
export type { GstInvoice, PrintSettings } from '../core/contract';

export type Shop = Pick<ShopProfile, 'name' | 'address' | 'phone' | 'gstin' | 'upiId' | 'gstExclusive'>;

/** What is still to be paid on the bill: only a udhaar bill leaves any. */
export function amountDue(bill: SavedBill): number {
  return bill.paymentMode === 'UDHAAR' ? bill.totalPaise - bill.creditPaise - bill.extra.paidNowPaise : 0;
}

/** What an invoice asks for: what the customer still owes on the bill when it is printed, after any later payment. */
export const invoiceDue = (inv: GstInvoice): number => Math.max(0, inv.duePaise);
