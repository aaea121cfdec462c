// What the open bill's buttons do beyond the list: load it into the cart for
// changing.
import { api } from '../core/api';
import type { SavedBill, ShopProfile } from '../core/records';
import { cartStore } from '../billing/cart';
import { cartLineFromSaved, editOptions, type ProductFacts } from './rules';

async function productFacts(id: number): Promise<ProductFacts | null> {
  if (id <= 0) return null;
  try {
    return await api.getProduct(id);
  } catch {
    return null;
  }
}

/** Puts the bill into the counter's cart as the bill being changed. */
export async function loadForEdit(bill: SavedBill, shop: ShopProfile | null): Promise<void> {
  const facts = await Promise.all(bill.lines.map((l) => productFacts(l.productId)));
  const lines = bill.lines.map((_, i) => cartLineFromSaved(bill, i, facts[i]));
  cartStore.getState().startEdit(bill, lines, editOptions(bill, !!shop?.gstEnabled, new Date()));
}
