// The bill list's records as the core answers them.
import type { SavedBill } from '../core/records';

export interface BillFilter {
  fromMs: number;
  toMs: number;
  query: string;
  mode: string;
  status: string;
  sort: string;
  minPaise: number;
  maxPaise: number;
  withDiscount: boolean;
  withReturn: boolean;
  offset: number;
  limit: number;
}

export interface BillRow {
  id: number;
  label: string;
  timestamp: number;
  customerName: string;
  itemCount: number;
  totalPaise: number;
  paymentMode: string;
  kind: string;
  balancePaise: number;
  paidPaise: number;
  edited: boolean;
}

export interface ModeTotal {
  mode: string;
  count: number;
  totalPaise: number;
}

export interface BillPage {
  rows: BillRow[];
  total: number;
  totalPaise: number;
  byMode: ModeTotal[];
}

export interface ItemQtyTotal {
  name: string;
  qty: number;
  totalPaise: number;
}

export interface BillSummary {
  bills: number;
  netPaise: number;
  collectedPaise: number;
  duePaise: number;
  dueBills: number;
  avgPaise: number;
  discountPaise: number;
  returnsPaise: number;
  itemsSold: number;
  customers: number;
  biggestId: number;
  biggestLabel: string;
  biggestPaise: number;
  topItems: ItemQtyTotal[];
  prevPaise: number | null;
}

export interface BillVersion {
  at: number;
  kind: 'edit' | 'delete' | 'phone' | string;
  byName: string;
  before: SavedBill;
}

declare module '../core/commands' {
  interface CommandResults {
    list_bills: BillPage;
    bill_summary: BillSummary;
    bill_edit_check: string | null;
    bill_versions: BillVersion[];
    delete_bill: null;
  }
}
