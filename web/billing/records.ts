// The records of the counter's commands, from the generated contract, and the
// shapes the cart builds from them.
import type { BillDraftArgs, Salesman } from '../core/contract';

export type { BillLine, CatalogItem, Customer, SavedBill, Salesman, Scheme } from '../core/contract';

/** The salesman chosen on the cart (also kept in held bills). */
export type CartSalesman = Pick<Salesman, 'id' | 'code' | 'name'>;

/** The finished cart as `save_bill` and `update_bill` take it: every key given. */
export type BillDraft = Required<BillDraftArgs>;

