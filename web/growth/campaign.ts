// The campaign messages: each customer's placeholder values, one message per
// WhatsApp number, and the texts the wizard and the automations share.
import { dayFromBox, shownAt } from '../core/days';
import { translate, useLang } from '../core/i18n';
import type { Automation, CrmCustomer, Protection, WaSettings } from '../core/contract';
import type { ShopProfile } from '../core/records';
import { waQueuePhone } from '../core/wa';
import { fillTemplate, type MessageValues } from '../loyalty/messages';

export interface Extras {
  offer?: string;
  code?: string;
  /** Year-month-day, from a date box. */
  expiry?: string;
  reward?: string;
  visits?: number;
}

/** A customer as the campaigns see one; the automations add the friend and a reference. */
export type Recipient = Pick<CrmCustomer, 'id' | 'name' | 'phone'> & { refId?: number; friend?: string };

export interface CampaignMessage {
  customerId: number;
  phone: string;
  body: string;
  templateParams: string[];
  dedupeKey: string;
  refId: number;
}

const firstWord = (name: string | undefined) => (name ?? '').trim().split(/\s+/)[0] ?? '';

function expiryText(day: string | undefined, lang: string): string {
  const at = dayFromBox(day ?? '');
  return at == null ? '' : shownAt(at, 'dayMonthYear', lang);
}

/** The values every customer of a send shares. */
function sharedValues(shop: Pick<ShopProfile, 'name'> | null, extras: Extras, lang: string): MessageValues {
  return {
    shop: shop?.name ?? '',
    offer: (extras.offer ?? '').trim(),
    code: (extras.code ?? '').trim(),
    expiry: expiryText(extras.expiry, lang),
    reward: extras.reward ?? '',
    visits: extras.visits ? String(extras.visits) : '',
  };
}

const customerValues = (shared: MessageValues, customer: Recipient, nameless: string): MessageValues => ({
  name: firstWord(customer.name) || nameless, ...shared, friend: firstWord(customer.friend),
});

export function messageValues(shop: Pick<ShopProfile, 'name'> | null, customer: Recipient, extras: Extras, lang = useLang.getState().lang): MessageValues {
  return customerValues(sharedValues(shop, extras, lang), customer, translate(lang, 'lmsgCustomer'));
}

/** A Business API template value holds no line breaks nor long gaps. */
export function flattenBody(body: string): string {
  return body.replace(/\s*\n\s*/g, ' ').replace(/\s{2,}/g, ' ').trim().slice(0, 900);
}

export function buildCampaignMessages(
  shop: Pick<ShopProfile, 'name'> | null, customers: readonly Recipient[], template: string, extras: Extras,
  keyOf?: (c: Recipient) => string,
): { messages: CampaignMessage[]; noPhone: number } {
  const lang = useLang.getState().lang;
  const shared = sharedValues(shop, extras, lang);
  const nameless = translate(lang, 'lmsgCustomer');
  const used = new Set<string>();
  const messages: CampaignMessage[] = [];
  let noPhone = 0;
  for (const c of customers) {
    const phone = waQueuePhone(c.phone);
    if (!phone) {
      noPhone += 1;
      continue;
    }
    if (used.has(phone)) continue;
    used.add(phone);
    const values = customerValues(shared, c, nameless);
    const body = fillTemplate(template, values);
    messages.push({
      customerId: c.id, phone, body,
      templateParams: [String(values.name), shop?.name ?? '', flattenBody(body)],
      dedupeKey: keyOf ? keyOf(c) : '', refId: c.refId ?? 0,
    });
  }
  return { messages, noPhone };
}

export function rewardText(a: Pick<Automation, 'rewardKind' | 'rewardValue'>): string {
  if (a.rewardKind === 'percent') return `${a.rewardValue}% off`;
  if (a.rewardKind === 'flat') {
    const rupees = a.rewardValue % 100 === 0 ? String(a.rewardValue / 100) : (a.rewardValue / 100).toFixed(2);
    return `₹${rupees} off`;
  }
  return '';
}

/** The protection of the way the shop sends. */
export function protectionOf(s: WaSettings): Protection {
  return s.mode === 'cloud' ? s.cloudLimits : s.mode === 'webjs' ? s.webjs : s.linked;
}

export function daysNeeded(messages: number, dailyLimit: number): number {
  return dailyLimit > 0 ? Math.ceil(messages / dailyLimit) : 1;
}

/** The STOP line is added by the queue for linked sending only. */
export const stopLineShown = (s: WaSettings | null) => !!s && s.mode !== 'cloud' && protectionOf(s).stopFooter;

export const READY = ['missYou', 'offer', 'festival', 'newStock', 'thanks', 'birthday'] as const;
export type Ready = (typeof READY)[number] | 'own';

export function readyFor(audience: string): Ready {
  if (audience === 'at_risk' || audience === 'lost') return 'missYou';
  if (audience === 'vip' || audience === 'regular') return 'thanks';
  if (audience === 'birthday') return 'birthday';
  return 'offer';
}

export const cameBackPct = (cameBack: number, queued: number) => (queued > 0 ? Math.round((cameBack * 100) / queued) : 0);
