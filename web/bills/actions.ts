// What the open bill's buttons do beyond the list: load it into the cart for
// changing, and send it on WhatsApp as far as this build can.
import { api, isNotAvailable } from '../core/api';
import type { SavedBill, ShopProfile } from '../core/records';
import { cartStore } from '../billing/cart';
import { billChatText, billMessageCaption } from '../printing/messages';
import { cartLineFromSaved, chatPhone, editOptions, type ProductFacts } from './rules';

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

export type WaOutcome = 'missing' | 'no_phone' | 'opened' | 'queued';

interface WaSettingsLite {
  mode?: string;
}

/**
 * Without a sending mode the customer's chat opens with the bill as text;
 * with one the bill is queued. A build without WhatsApp says so.
 */
export async function sendBillOnWhatsApp(bill: SavedBill, shop: ShopProfile | null): Promise<WaOutcome> {
  let settings: WaSettingsLite;
  try {
    settings = ((await api.waSettings()) ?? {}) as WaSettingsLite;
  } catch (e) {
    if (isNotAvailable(e)) return 'missing';
    throw e;
  }
  const phone = chatPhone(bill.customer);
  if (!phone) return 'no_phone';
  const shopName = shop?.name ?? '';
  if (!settings.mode || settings.mode === 'off') {
    await api.openWhatsApp(`https://wa.me/${phone}?text=${encodeURIComponent(billChatText(bill, shopName, shop?.upiId))}`);
    return 'opened';
  }
  await api.waEnqueue([{
    phone, kind: 'bill', body: billMessageCaption(bill, shopName, shop?.upiId), customerId: bill.customer?.id ?? null,
    refId: bill.id, templateParams: [bill.customer?.name ?? '', shopName, bill.label, `₹${(bill.totalPaise / 100).toFixed(2)}`],
    dedupeKey: `bill:${bill.id}:${bill.totalPaise}`, urgent: true,
  }]);
  return 'queued';
}
