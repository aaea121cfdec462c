// The records of the counter's commands: those the core answers come from the
// generated contract; the rest belong to commands this build has no body for.
import type { BillDraftArgs, Salesman } from '../core/contract';

export type { BillLine, CatalogItem, Customer, SavedBill, Salesman, Scheme } from '../core/contract';

/** The salesman chosen on the cart (also kept in held bills). */
export type CartSalesman = Pick<Salesman, 'id' | 'code' | 'name'>;

/** The finished cart as `save_bill` and `update_bill` take it: every key given. */
export type BillDraft = Required<BillDraftArgs>;

