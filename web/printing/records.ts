// The saved bill and the printer settings as the core answers them.
import type { ShopProfile } from '../core/records';

export interface BillCustomer {
  id: number;
  name: string;
  phone: string;
  udhaarPaise: number;
}

export interface SavedBillLine {
  productId: number;
  name: string;
  variant: string;
  pricePaise: number;
  qty: number;
  discount: number;
  discountType: string;
  totalPaise: number;
}

export interface SavedExtras {
  paidNowPaise: number;
  prevDueBeforePaise: number;
  prevDuePaidPaise: number;
  buyerName: string;
  buyerGstin: string;
  lineMrps?: number[];
  couponCode?: string;
  couponDiscountPaise?: number;
  pointsEarned?: number;
  pointsBalance?: number | null;
}

export interface SavedBill {
  id: number;
  label: string;
  timestamp: number;
  customer?: BillCustomer | null;
  kind: string;
  salesman: string;
  lines: SavedBillLine[];
  subtotalPaise: number;
  discountPaise: number;
  taxPaise: number;
  roundOffPaise: number;
  totalPaise: number;
  paymentMode: string;
  cashGivenPaise: number;
  creditNote: string;
  creditPaise: number;
  extra: SavedExtras;
}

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
