// Sending one saved bill on WhatsApp: by the shop's way (the chat link with
// the bill as text, or the queue with its receipt picture), and the
// counter's automatic send after a save or a change.
import { api, errorText } from '../core/api';
import type { Translator } from '../core/i18n';
import type { Customer } from '../core/contract';
import type { SavedBill, ShopProfile } from '../core/records';
import { isWaProblem, sendOrQueueDetailed, useWaStatus, waOutcomeText } from '../core/wa';
import { billChatText, billMessageCaption } from '../printing/messages';
import { receiptPng } from '../printing/receipt';

export interface BillNotice {
  text: string;
  error: boolean;
  id: number;
}

/** The stored mode, else one `wa_status` call, else "off". */
export async function waMode(): Promise<string> {
  const stored = useWaStatus.getState().status;
  if (stored) return stored.mode;
  try {
    return (await api.waStatus())?.mode ?? 'off';
  } catch {
    return 'off';
  }
}

/** Sends or queues the bill; null without a phone or without anything to say. */
export async function sendBillOnWhatsApp(bill: SavedBill, shop: ShopProfile | null, t: Translator): Promise<BillNotice | null> {
  const customer = bill.customer;
  if (!customer?.phone) return null;
  const mode = await waMode();
  const shopName = shop?.name ?? '';
  const body = mode === 'off' ? billChatText(bill, shopName, shop?.upiId) : billMessageCaption(bill, shopName, shop?.upiId);
  const { result, id } = await sendOrQueueDetailed({
    phone: customer.phone, kind: 'bill', body, customerId: customer.id || undefined, refId: bill.id,
    image: shop ? () => receiptPng(bill, shop) : undefined,
    templateParams: [customer.name, shopName, bill.label, `₹${(bill.totalPaise / 100).toFixed(2)}`],
    dedupeKey: `bill:${bill.id}:${bill.totalPaise}`, urgent: true,
  });
  const text = waOutcomeText(t, result);
  return text || id ? { text: text ?? '', error: isWaProblem(result), id } : null;
}

/** The customer a number typed in the send panel stands for: found or added when sending is on, made up when off. */
export async function panelCustomer(digits: string, name: string, mode: string, t: Translator): Promise<Customer> {
  const shown = name.trim() || t('waWalkInName');
  if (mode === 'off') return { id: 0, name: shown, phone: digits, udhaarPaise: 0 };
  const found = (await api.searchCustomers(digits)).find((c) => (c.phone ?? '').replace(/\D/g, '').endsWith(digits));
  return found ?? (await api.addCustomer(shown, digits));
}

/**
 * The counter's send after a save or a change: only with the shop loaded, a
 * customer phone, and automatic bill messages on in a sending mode; only a
 * problem is worth a notice there.
 */
export async function autoSendBill(
  bill: SavedBill, shop: ShopProfile | null, t: Translator, show: (text: string) => void,
): Promise<void> {
  if (!shop || !bill.customer?.phone) return;
  if (useWaStatus.getState().status?.mode === 'off') return;
  let on = false;
  try {
    const s = await api.waSettings();
    on = !!s?.autoBills && !!s.mode && s.mode !== 'off';
  } catch {
    return;
  }
  if (!on) return;
  try {
    const notice = await sendBillOnWhatsApp(bill, shop, t);
    if (notice?.error && notice.text) show(notice.text);
  } catch (e) {
    show(errorText(e));
  }
}
