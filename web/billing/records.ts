// The records of the counter's commands, as the core answers them.
import type { BillLine, SavedBill } from '../core/records';

export interface CatalogItem {
  id: number;
  name: string;
  variant: string;
  category: string;
  barcode: string;
  pricePaise: number;
  mrpPaise: number;
  gstRate?: number | null;
  unit: string;
  loose: boolean;
  stock: number;
  trackStock: boolean;
  discount: number;
  discountType: string;
  favourite: boolean;
  styleId?: number | null;
  size: string;
  color: string;
  brand: string;
  sale: string;
  scanQty?: number | null;
}

export interface Customer {
  id: number;
  name: string;
  phone: string;
  udhaarPaise: number;
}

export interface Salesman {
  id: number;
  code: string;
  name: string;
  isActive?: boolean;
}

export type { BillLine, SavedBill } from '../core/records';

export interface BillDraft {
  customerId: number | null;
  lines: BillLine[];
  subtotalPaise: number;
  discountPaise: number;
  taxPaise: number;
  addedTaxPaise: number;
  roundOffPaise: number;
  totalPaise: number;
  paymentMode: string;
  cashGivenPaise: number;
  extra: {
    paidNowPaise: number;
    prevDuePaise: number;
    billDate: number | null;
    gstOff: boolean;
    buyerName: string;
    buyerGstin: string;
    couponCode: string;
    couponDiscountPaise: number;
  };
  salesmanId: number | null;
  creditNoteId: number | null;
  creditPaise: number;
  gstLines: { rate: number; taxablePaise: number; taxPaise: number }[];
  gstTotals: { taxablePaise: number; cgstPaise: number; sgstPaise: number; igstPaise: number } | null;
}

export interface CouponAnswer {
  code: string;
  title: string;
  kind: string;
  percent: number;
  flatPaise: number;
  maxDiscountPaise: number;
  minBillPaise: number;
  discountPaise: number;
}

declare module '../core/commands' {
  interface CommandResults {
    find_by_barcode: CatalogItem | null;
    quick_items: { items: CatalogItem[]; total: number };
    style_products: CatalogItem[];
    product_categories: string[];
    set_favourite: null;
    order_favourites: null;
    save_bill: SavedBill;
    update_bill: SavedBill;
    get_bill: SavedBill;
    load_held: string;
    save_held: null;
    list_salesmen: Salesman[];
    running_schemes: Scheme[];
    search_customers: Customer[];
    add_customer: Customer;
    upi_qr: string;
    loyalty_unredeem: null;
    open_drawer: null;
  }
}

/** An offer (`Scheme`) as the core stores and answers it. */
export interface Scheme {
  id: number | null;
  name: string;
  kind: 'BUY_GET' | 'MULTI_PRICE' | string;
  x: number;
  y: number;
  pricePaise: number;
  productId: number | null;
  category: string;
  startsAt: number;
  endsAt: number;
  isActive: boolean;
}
