// The records the core answers for the frame's own commands, as the facade
// types them. Types only: every module may import this file.

export interface Perms {
  role: 'owner' | 'manager' | 'cashier' | string;
  modes: string[];
  maxDisc: number;
  returns: boolean;
  reports: boolean;
  cost: boolean;
  inventory: boolean;
  udhaar: boolean;
  edits: 'all' | 'own' | 'own_recent' | 'none' | string;
  editMin: number;
}

export interface CounterUser {
  id: number;
  name: string;
  perms: Perms;
  isActive: boolean;
  staffPhone: string;
}

export interface SessionInfo {
  usersEnabled: boolean;
  locked: boolean;
  user: CounterUser | null;
  perms: Perms;
}

export interface ShopProfile {
  name: string;
  setupDone: boolean;
  displayOnStart: boolean;
  address?: string;
  counter?: string;
  cashier?: string;
  deviceCode?: string;
  phone?: string;
  upiId?: string;
  gstin?: string;
  gstEnabled?: boolean;
  gstDefaultRate?: number;
  gstExclusive?: boolean;
  gstComposition?: boolean;
  roundOff?: boolean;
  businessType?: string;
  businessKind?: string;
  businessKindSet?: boolean;
  modulesOn?: string[];
  modulesOff?: string[];
  dailyTargetPaise?: number;
  billEditLockMin?: number;
}

/** This PC's shop as the login screen shows it (`this_pc`). */
export interface ThisPcInfo {
  phone: string;
  shopName: string;
  deviceCode: string;
  bills: number;
  lastBillAt: number;
  linkedAt: number;
}

/** A shop kept on this PC (`pc_shops`). */
export interface ShopOnPc {
  folder: string;
  uid: string;
  phone: string;
  shopName: string;
  bills: number;
  lastUsed: number;
  open: boolean;
}

export interface AccountStatus {
  uid: string;
  phone: string;
  deviceCode: string;
  deviceStatus: string;
  installId: string;
}

export interface DeviceRegistration {
  status: string;
  deviceCode: string;
}

export interface DeviceInfo {
  model: string;
  osVersion: string;
  appVersion: string;
}

export interface AuditEntry {
  id: number;
  timestamp: number;
  action: string;
  entity: string;
  entityId: number | null;
  detail: string;
  user: string;
}

export interface AppInfo {
  version: string;
  schema: number;
  encrypted: boolean;
  /** The shop list did not read at this start and was rebuilt (told on the first app_info only). */
  shopsRebuilt: boolean;
}

/** Records waiting to go to the cloud copy (`sync_status`). */
export interface SyncStatus {
  total: number;
  [table: string]: number;
}

/** The open shift, as far as the header's drawer chip reads it. */
export interface OpenShift {
  expectedPaise: number;
  [key: string]: unknown;
}

export interface WaStatus {
  mode: 'off' | 'linked' | 'webjs' | 'cloud' | string;
  paused: boolean;
  pauseReason?: string;
  link?: { status?: string; [k: string]: unknown };
  stats?: { queued: number; failed: number; sentToday: number };
  limitToday?: number;
}

/** A day's sales in short (`report_summary`), as the daily notice reads it. */
export interface SalesSummary {
  bills: number;
  salesPaise: number;
  averagePaise: number;
  [key: string]: unknown;
}

/** The customer of a saved bill, with the khata balance as it is now. */
export interface BillCustomer {
  id: number;
  name: string;
  phone: string;
  udhaarPaise: number;
}

/** One line of a bill, as saved and as sent in a draft. */
export interface BillLine {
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
  /** On a udhaar bill the part paid at the counter; 0 for every other mode. */
  paidNowPaise: number;
  prevDueBeforePaise: number;
  prevDuePaidPaise: number;
  buyerName: string;
  buyerGstin: string;
  backDated: boolean;
  madeBy: string;
  deleted: boolean;
  lineMrps: number[];
  couponCode: string;
  couponDiscountPaise: number;
  pointsEarned: number;
  pointsBalance: number | null;
}

/** A stored bill as `get_bill`, `save_bill`, `update_bill` and the version history answer it. */
export interface SavedBill {
  id: number;
  cloudId: string;
  label: string;
  timestamp: number;
  customer: BillCustomer | null;
  lines: BillLine[];
  subtotalPaise: number;
  discountPaise: number;
  taxPaise: number;
  roundOffPaise: number;
  totalPaise: number;
  paymentMode: string;
  cashGivenPaise: number;
  salesman: string;
  kind: string;
  creditNote: string;
  creditPaise: number;
  extra: SavedExtras;
}
