// The loyalty WhatsApp messages: the shop's own or the standard text of each
// kind, the values a member gives it, the filling rule, the one-line summary
// for Business API templates, and the senders of one message and of the
// messages after a sale.
import { create } from 'zustand';
import { api } from '../core/api';
import type { CustomerLoyalty, LoyaltyMember, LoyaltySettings, SavedBill, ShopProfile, WaSettings } from '../core/contract';
import { t, translate, useLang } from '../core/i18n';
import { storedTier } from '../core/notes';
import { formatMoney } from '../core/money';
import { shownAt } from '../core/days';
import { queueMany, sendOrQueue, useWaStatus, type OutgoingMessage, type WaResult } from '../core/wa';

export const MESSAGE_KINDS = ['welcome', 'earned', 'redeemed', 'tier', 'reward', 'coupon', 'expiry', 'statement'] as const;
export type MessageKind = (typeof MESSAGE_KINDS)[number];

/** The placeholders each kind lists to the owner; at send time any value may be used. */
export const KIND_PLACEHOLDERS: Record<MessageKind, readonly string[]> = {
  welcome: ['name', 'shop', 'welcome', 'balance', 'value', 'rule', 'tier'],
  earned: ['name', 'shop', 'bill', 'amount', 'points', 'balance', 'value', 'tier', 'next', 'gap'],
  redeemed: ['name', 'shop', 'points', 'used', 'balance', 'value'],
  tier: ['name', 'shop', 'tier', 'multiplier', 'perks'],
  reward: ['name', 'shop', 'title', 'code', 'expiry', 'points', 'balance'],
  coupon: ['name', 'shop', 'title', 'code', 'min', 'expiry'],
  expiry: ['name', 'shop', 'expiring', 'expiringValue', 'balance', 'value'],
  statement: ['name', 'shop', 'date', 'tier', 'balance', 'value', 'expiring', 'next', 'gap', 'lifetime'],
};

export type MessageValues = Record<string, string | number | null | undefined>;

interface LoyaltySettingsStore {
  settings: LoyaltySettings | null;
  load: () => Promise<LoyaltySettings | null>;
  set: (s: LoyaltySettings) => void;
}

/** The loyalty settings every loyalty screen shares; a failed read is not kept, so the next load asks again. */
export const useLoyaltySettings = create<LoyaltySettingsStore>((set, get) => ({
  settings: null,
  load: async () => {
    const kept = get().settings;
    if (kept) return kept;
    try {
      const s = await api.loyaltySettings();
      if (s) set({ settings: s });
      return s ?? null;
    } catch {
      return null;
    }
  },
  set: (settings) => set({ settings }),
}));

/** ₹2,580 for whole rupees, else ₹2,580.50; a negative amount counts as 0. */
export const rupeesShort = (paise: number) => formatMoney(Math.max(0, paise), '₹', true);
/** The short money text of the figures: a negative amount keeps its minus. */
export const moneyShort = (paise: number) => formatMoney(paise, '₹', true);
/** 05 Mar 2025, in the screens' language. */
export const dateShort = (at: number) => shownAt(at, 'ddMonthYear', useLang.getState().lang);

const grouped = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 0 });
/** Points with Indian digit grouping (1,23,456). */
export const pointsText = (n: number) => grouped.format(n);

/** The kind's stored text, trimmed, or its standard text in the current language. */
export function messageText(settings: LoyaltySettings, kind: MessageKind): string {
  const own = (settings.messages?.[kind] ?? '').trim();
  return own || standardText(kind);
}

export const standardText = (kind: MessageKind, lang = useLang.getState().lang) => translate(lang, `lmsg_${kind}`);

/** The values a member gives every loyalty message. */
export function messageVars(settings: LoyaltySettings, shop: Pick<ShopProfile, 'name'> | null, m: LoyaltyMember, now = Date.now()): MessageValues {
  const toNext = !!m.nextTier && m.toNextPaise > 0;
  const tier = m.tier;
  return {
    name: m.name.trim() || t('lmsgCustomer'),
    shop: shop?.name ?? '',
    balance: pointsText(m.balance),
    value: rupeesShort(m.valuePaise),
    tier: tier ? storedTier(t, tier.name) : '',
    next: toNext ? storedTier(t, m.nextTier!.name) : '',
    gap: toNext ? rupeesShort(m.toNextPaise) : '',
    multiplier: tier && tier.multiplier > 1 ? String(tier.multiplier) : '',
    perks: tier?.perks ?? '',
    expiring: m.expiring > 0 ? pointsText(m.expiring) : '',
    expiringValue: m.expiring > 0 ? rupeesShort(m.expiring * settings.pointValuePaise) : '',
    lifetime: pointsText(m.lifetimePoints),
    date: dateShort(now),
    rule: t('lmsgRule', { rupees: settings.rupeesPerPoint, value: rupeesShort(settings.pointValuePaise) }),
  };
}

/**
 * Fills each {word} of every line: an unknown word stays as typed, a missing
 * or empty value leaves its whole line out. Runs of blank lines shrink to
 * one; blank lines at the start and the end go.
 */
export function fillTemplate(text: string, values: MessageValues): string {
  const kept: string[] = [];
  for (const line of text.replace(/\r\n/g, '\n').split('\n')) {
    let empty = false;
    const filled = line.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name: string) => {
      if (!Object.prototype.hasOwnProperty.call(values, name)) return whole;
      const v = values[name];
      if (v == null || v === '') {
        empty = true;
        return '';
      }
      return String(v);
    });
    if (empty) continue;
    const line2 = filled.replace(/\s+$/, '');
    if (line2 !== '' || (kept.length > 0 && kept[kept.length - 1] !== '')) kept.push(line2);
  }
  while (kept.length > 0 && kept[kept.length - 1] === '') kept.pop();
  return kept.join('\n');
}

export const composeMessage = (settings: LoyaltySettings, kind: MessageKind, values: MessageValues) =>
  fillTemplate(messageText(settings, kind), values);

const SUMMARY_KEYS: Record<MessageKind, string> = {
  earned: 'lsumEarned', redeemed: 'lsumRedeemed', tier: 'lsumTier', reward: 'lsumCoupon', coupon: 'lsumCoupon',
  expiry: 'lsumExpiry', welcome: 'lsumBalance', statement: 'lsumBalance',
};

/** The one line a Business API template carries; every value written as text, a missing one as empty. */
export function summaryLine(kind: MessageKind, values: MessageValues): string {
  const text: Record<string, string> = {};
  for (const [k, v] of Object.entries(values)) text[k] = v == null ? '' : String(v);
  let out = t(SUMMARY_KEYS[kind], text);
  // The dictionary fills only what it was given: a placeholder without a value reads as empty.
  out = out.replace(/\{[A-Za-z0-9_]+\}/g, '');
  return out;
}

/** The queue's message for a member. */
export function loyaltyMessage(settings: LoyaltySettings, kind: MessageKind, m: LoyaltyMember, values: MessageValues, dedupeKey = ''): OutgoingMessage {
  return {
    phone: m.phone,
    kind: 'loyalty',
    body: composeMessage(settings, kind, values),
    customerId: m.customerId,
    refId: m.customerId,
    templateParams: [String(values.name ?? ''), String(values.shop ?? ''), summaryLine(kind, values)],
    dedupeKey,
  };
}

/**
 * The one road of a single loyalty message: a WhatsApp chat opened with the
 * text while sending is off, otherwise the queue.
 */
export async function sendOneLoyalty(m: OutgoingMessage): Promise<WaResult> {
  return sendOrQueue(m);
}

/** One loyalty message for a member, with values of its own over the member's. */
export async function sendLoyaltyMessage(
  shop: Pick<ShopProfile, 'name'> | null, kind: MessageKind, member: LoyaltyMember, extra: MessageValues = {}, dedupeKey = '',
): Promise<WaResult> {
  const settings = await useLoyaltySettings.getState().load();
  if (!settings) return 'invalid';
  const values = { ...messageVars(settings, shop, member), ...extra };
  try {
    return await sendOneLoyalty(loyaltyMessage(settings, kind, member, values, dedupeKey));
  } catch {
    return 'invalid';
  }
}

/** The points a bill can take: the balance, within the bill's share, and none below the minimum. */
export function usablePoints(s: Pick<LoyaltySettings, 'maxRedeemPct' | 'pointValuePaise' | 'minRedeem'>, balance: number, billPaise: number): number {
  let p = Math.max(0, balance);
  if (billPaise > 0 && s.pointValuePaise >= 1) p = Math.min(p, Math.floor(Math.floor((billPaise * s.maxRedeemPct) / 100) / s.pointValuePaise));
  return p < s.minRedeem ? 0 : p;
}

const WELCOME_SLACK_MS = 5000;

/** The messages a saved bill calls for (welcome, points earned, new tier), in that order. */
export function afterSaleMessages(
  bill: SavedBill, settings: LoyaltySettings, shop: Pick<ShopProfile, 'name'> | null, card: CustomerLoyalty, wa: Pick<WaSettings, 'autoBills' | 'mode'>,
): OutgoingMessage[] {
  const m = card.member;
  if (m.status !== 'in' || !m.phone) return [];
  const values = messageVars(settings, shop, m);
  const out: OutgoingMessage[] = [];
  const joinedNow = card.history.some((h) => h.kind === 'welcome' && h.at >= bill.timestamp - WELCOME_SLACK_MS);
  if (settings.autoSend.welcome && joinedNow) {
    out.push(loyaltyMessage(settings, 'welcome', m, { ...values, welcome: settings.welcomePoints }, `loyalty:welcome:${m.customerId}`));
  }
  const billsGoByThemselves = wa.autoBills && wa.mode !== 'off';
  if (settings.autoSend.earned && bill.extra.pointsEarned > 0 && !billsGoByThemselves) {
    out.push(loyaltyMessage(settings, 'earned', m, {
      ...values, bill: bill.label, amount: rupeesShort(bill.totalPaise), points: bill.extra.pointsEarned,
    }, `loyalty:earned:${bill.id}`));
  }
  const tier = m.tier;
  if (settings.autoSend.tier && settings.tiersOn && tier && tier.minSpendPaise > 0 && !m.manualTier) {
    // What the core counted for this bill (no udhaar part when udhaar earns nothing), not the bill's total.
    const counted = card.history
      .filter((h) => h.kind === 'earned' && h.billId === bill.id)
      .reduce((sum, h) => sum + h.spendPaise, 0);
    if (counted > 0 && m.spendPaise - counted < tier.minSpendPaise) {
      out.push(loyaltyMessage(settings, 'tier', m, values, `loyalty:tier:${m.customerId}:${tier.id}`));
    }
  }
  return out;
}

/** Queues the loyalty messages of a new bill; never opens a chat, and nothing in it reaches the cashier. */
export async function sendLoyaltyAfterSale(bill: SavedBill, shop: Pick<ShopProfile, 'name'> | null): Promise<void> {
  try {
    const customerId = bill.customer?.id;
    if (!customerId || bill.extra?.pointsBalance == null) return;
    let status = useWaStatus.getState().status;
    if (!status) status = await api.waStatus();
    if (!status || status.mode === 'off') return;
    const settings = await useLoyaltySettings.getState().load();
    if (!settings?.enabled) return;
    const [card, wa] = await Promise.all([api.customerLoyalty(customerId), api.waSettings()]);
    const messages = afterSaleMessages(bill, settings, shop, card, wa);
    if (messages.length > 0) await queueMany(messages);
  } catch {
    // the bill is saved; its messages are a courtesy
  }
}
