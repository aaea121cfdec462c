// The activity log as the owner reads it: the audit rows in pages, newest
// first, each put into words of the screen's language.
import type { AuditEntry } from '../core/contract';
import type { Translator } from '../core/i18n';
import { formatMoney } from '../core/money';
import { storedName } from '../core/notes';

export const ACTIVITY_PAGE = 50;

/** The dictionary key of each action the core writes. */
export const ACTION_KEYS: Record<string, string> = {
  'bill.create': 'actBill',
  'bill.edit': 'actBillEdit',
  'bill.delete': 'actBillDelete',
  'bill.return': 'actReturn',
  'bill.buyer': 'actBillBuyer',
  'drawer.open': 'actDrawer',
  'cash.move': 'actCashMove',
  'shift.open': 'actShiftOpen',
  'shift.close': 'actShiftClose',
  'shop.update': 'actShopUpdate',
  'sale.save': 'actSale',
  'scheme.save': 'actScheme',
  'style.save': 'actStyle',
  'item.create': 'actItemCreate',
  'item.update': 'actItemUpdate',
  'item.stock': 'actItemStock',
  'item.delete': 'actItemDelete',
  'item.import': 'actImport',
  'item.barcodes': 'actBarcodes',
  'purchase.save': 'actPurchase',
  'purchase.edit': 'actPurchaseEdit',
  'purchase.delete': 'actPurchaseDelete',
  'supplier.pay': 'actSupplierPay',
  'udhaar.give': 'actUdhaarGive',
  'udhaar.payment': 'actUdhaarPayment',
  'udhaar.edit': 'actUdhaarEdit',
  'udhaar.delete': 'actUdhaarDelete',
  'udhaar.cleanup': 'actUdhaarCleanup',
  'customer.delete': 'actCustomerDelete',
  'points.redeem': 'actPointsRedeem',
  'points.unredeem': 'actPointsUnredeem',
  'points.reward': 'actPointsReward',
  'points.adjust': 'actPointsAdjust',
  'loyalty.join': 'actLoyaltyJoin',
  'loyalty.leave': 'actLoyaltyLeave',
  'user.save': 'actUserSave',
  'user.unlock': 'actUnlock',
  'user.pin_wrong': 'actPinWrong',
  'user.staff_synced': 'actStaffSynced',
  'user.staff_removed': 'actStaffRemoved',
};

// Actions whose `from` and `to` are money; elsewhere they are counts (stock).
const MONEY_FROM_TO = new Set(['bill.edit', 'udhaar.edit']);
const MONEY_KEYS = ['total', 'amount', 'refund', 'opening', 'counted'] as const;
const TEXT_KEYS = ['kind', 'reason', 'note'] as const;

// A payment mode the core stores (CASH, UDHAAR…) in the counter's own words.
function modeText(mode: string, t: Translator): string {
  const key = `mode${mode.charAt(0)}${mode.slice(1).toLowerCase()}`;
  return t(key) || mode;
}

export interface ActivityLine {
  id: number;
  timestamp: number;
  what: string;
  who: string;
  details: string;
}

function parsed(detail: string): Record<string, unknown> {
  try {
    const v: unknown = JSON.parse(detail);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const money = (v: number) => formatMoney(v);

/** One row in words; an action this build has no words for shows as written. */
export function activityLine(e: AuditEntry, t: Translator): ActivityLine {
  const d = parsed(e.detail);
  const key = ACTION_KEYS[e.action];
  const parts: string[] = [];
  if (e.entityId !== null && !e.action.startsWith('user.') && e.entity !== 'owner') parts.push(`#${e.entityId}`);
  if (typeof d.name === 'string' && d.name && !e.action.startsWith('user.')) parts.push(d.name);
  if (Array.isArray(d.price) && d.price.length === 2 && d.price.every(isNum)) parts.push(`${money(d.price[0])} → ${money(d.price[1])}`);
  if (isNum(d.from) && isNum(d.to)) {
    const show = MONEY_FROM_TO.has(e.action) ? money : String;
    parts.push(`${show(d.from)} → ${show(d.to)}`);
  }
  for (const k of MONEY_KEYS) if (isNum(d[k])) parts.push(money(d[k] as number));
  if (isNum(d.points)) parts.push(`${(d.points as number) > 0 ? '+' : ''}${d.points}`);
  if (e.action === 'item.import' && isNum(d.added)) {
    parts.push(t('actImportCounts', { added: d.added as number, updated: Number(d.updated) || 0, skipped: Number(d.skipped) || 0 }));
  }
  if (typeof d.mode === 'string' && d.mode) parts.push(modeText(d.mode, t));
  for (const k of TEXT_KEYS) if (typeof d[k] === 'string' && d[k]) parts.push(d[k] as string);
  return {
    id: e.id,
    timestamp: e.timestamp,
    what: key ? t(key) : e.action,
    who: storedName(t, e.user || (typeof d.by === 'string' ? d.by : '')),
    details: parts.join(' · '),
  };
}

/**
 * The rows after one more page: a row already shown is not shown twice (rows
 * written since the first page push the older ones down by as many places).
 * More is asked for while a page comes back full.
 */
export function withPage(shown: readonly AuditEntry[], page: readonly AuditEntry[]): { rows: AuditEntry[]; more: boolean } {
  const seen = new Set(shown.map((r) => r.id));
  return { rows: [...shown, ...page.filter((r) => !seen.has(r.id))], more: page.length >= ACTIVITY_PAGE };
}
