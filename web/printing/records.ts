// The saved bill and the printer settings as the core answers them.
import type { SavedBill, ShopProfile } from '../core/records';

export type { BillCustomer, BillLine as SavedBillLine, SavedBill, SavedExtras } from '../core/records';

export interface PrintSettings {
  printer: string;
  paperMm: number;
  mode: string;
  autoPrint: boolean;
  drawerOnCash: boolean;
  copies?: number;
  language?: string;
  showLogo?: boolean;
  showQr?: boolean;
  showMrp?: boolean;
  footerNote?: string;
  exchangeDays?: number;
}

export interface InvoiceLine {
  rate: number;
  hsn: string;
  taxablePaise: number;
  taxPaise: number;
}

export interface GstInvoice {
  bill: SavedBill;
  invoiceNo: string;
  gstType: string;
  shopGstin: string;
  buyerName: string;
  buyerGstin: string;
  lines: InvoiceLine[];
}

export type Shop = Pick<ShopProfile, 'name' | 'address' | 'phone' | 'gstin' | 'upiId' | 'gstExclusive'>;

declare module '../core/commands' {
  interface CommandResults {
    print_settings: PrintSettings;
    print_bill_text: null;
  }
}

/** What is still to be paid on the bill: only a udhaar bill leaves any. */
export function amountDue(bill: SavedBill): number {
  return bill.paymentMode === 'UDHAAR' ? bill.totalPaise - bill.creditPaise - bill.extra.paidNowPaise : 0;
}
