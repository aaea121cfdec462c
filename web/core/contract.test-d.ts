// Type checks of the facade against the generated contract: `tsc -p .` (run by
// `npm run build`) fails when a line marked @ts-expect-error compiles.
import type { Api, Backend, BuiltCommand, CommandName, NotBuiltCommand } from './commands';
import type { BillDraftArgs, SavedBill } from './contract';

declare const api: Api;

const draft: BillDraftArgs = {
  customerId: null, lines: [{ productId: 1, name: 'Tea', variant: '', pricePaise: 14000, qty: 1, discount: 0, discountType: 'PERCENTAGE', totalPaise: 14000 }],
  subtotalPaise: 14000, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: 14000,
  paymentMode: 'CASH', cashGivenPaise: 14000,
};

export async function checks(): Promise<void> {
  const saved: SavedBill = await api.saveBill(draft);
  void saved.extra.paidNowPaise;
  // @ts-expect-error a bill draft, not a number
  await api.saveBill(42);
  const { lines, ...rest } = draft;
  // @ts-expect-error a misspelt key of the draft
  await api.saveBill({ ...rest, lnes: lines });
  // @ts-expect-error a misspelt key of a record inside the draft
  await api.saveBill({ ...draft, lines: [{ ...lines[0], totlPaise: 14000 }] });
  // @ts-expect-error the answer has no such key
  void (await api.getBill(1)).totl;
  // @ts-expect-error an argument too many
  await api.getBill(1, 2);
  await api.searchProducts('tea');
  // @ts-expect-error the account is named by its text uid
  await api.restoreNeeded(3);
  await api.loyaltySetMember(1, { status: 'in' });
  // @ts-expect-error the member's status is a text
  await api.loyaltySetMember(1, { status: 3 });
}

// Every command is built or not built, never both.
type Equal<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
export const partition: Equal<BuiltCommand | NotBuiltCommand, CommandName> = true;
export const disjoint: Equal<BuiltCommand & NotBuiltCommand, never> = true;

// A stand-in's answer of a built command is checked against the contract.
export const wrongShape: Backend = {
  // @ts-expect-error the core answers a SavedBill, not a bill number
  saveBill: async () => 1,
  // @ts-expect-error the core answers whether a restore is needed, not a number
  restoreNeeded: async () => 1,
};
