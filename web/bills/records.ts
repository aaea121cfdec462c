// The bill list's records as the core answers them.
import type { BillFilterArgs } from '../core/contract';

export type { BillPage, BillRow, BillSummary, BillVersion, DeletedBill, ItemQtyTotal, ModeTotal } from '../core/contract';

/** The list's filter as the screen keeps it: every key set. */
export type BillFilter = Required<BillFilterArgs>;
