// The records of the frame's own commands, from the generated contract, and
// the shop profile as the frame holds it. Types only: every module may import
// this file.

import type { ShopProfile as CoreShopProfile } from './contract';

export type {
  AccountStatus, AppInfo, AuditEntry, BillLine, CounterUser, Customer as BillCustomer, DeviceInfo, DeviceRegistration,
  Perms, SavedBill, SavedExtras, SessionInfo, ShopEntry as ShopOnPc, ShiftSummary as OpenShift, ThisPcInfo, WaStatus,
} from './contract';

/**
 * The shop profile as the frame holds it. The core sends every key; before
 * the first answer (and in tests) only the name and the two switches are sure.
 */
export type ShopProfile = Pick<CoreShopProfile, 'name' | 'setupDone' | 'displayOnStart'> & Partial<CoreShopProfile>;

/** What waits for upload (`sync_status`) and a period's sales (`report_summary`). */
export type { SalesSummary, SyncStatus } from './contract';
