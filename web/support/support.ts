// The rules of the sync and help dialogs: the comparison of this PC's recent
// bills and udhaar entries with the cloud copy, and the plain-text report
// for support. The report names no bill amount, customer or price.
import { api } from '../core/api';
import { cloud as defaultCloud, type CloudAdapter, type DocSnap } from '../core/cloud';
import type { AppInfo, LocalRecords, Problem, PulledCollection, SupportProblems, SyncStatus } from '../core/contract';
import { DAY_MS, shownAt } from '../core/days';
import type { Translator } from '../core/i18n';
import { billLabel, formatMoney, toPaise } from '../core/money';

export interface CloudRecord {
  cloudId: string;
  paise: number;
  deleted: boolean;
  kind: string;
}

export type DiffProblem = 'notSent' | 'onlyHere' | 'onlyCloud' | 'deleted' | 'amount';

export interface Difference {
  what: 'bill' | 'entry';
  label: string;
  problem: DiffProblem;
  herePaise?: number;
  cloudPaise?: number;
}

export interface Comparison {
  bills: number;
  billsPaise: number;
  entries: number;
  diffs: Difference[];
}

export interface DataCheck extends Comparison {
  at: number;
  days: number;
}

/** The number a difference is shown with. An id of another shape is shown as it is. */
export function recordLabel(what: 'bill' | 'entry', cloudId: string): string {
  if (what === 'bill') return /^bill_(?:[A-Z][0-9]{1,6}_)?[0-9]+$/.test(cloudId) ? billLabel(cloudId) : cloudId;
  const m = /^txn_(?:([A-Z][0-9]{1,6})_)?([0-9]+)$/.exec(cloudId);
  if (!m) return cloudId;
  return m[1] ? `${m[1]}-${m[2]}` : m[2];
}

function compareKind(
  what: 'bill' | 'entry', local: LocalRecords['bills'], remote: Map<string, CloudRecord>, out: Difference[],
): void {
  const seen = new Set<string>();
  for (const here of local) {
    if (!here.cloudId) {
      if (!here.deleted) out.push({ what, label: '—', problem: 'notSent', herePaise: here.paise });
      continue;
    }
    seen.add(here.cloudId);
    const there = remote.get(here.cloudId);
    const label = recordLabel(what, here.cloudId);
    if (!there) {
      if (!here.deleted) out.push({ what, label, problem: 'onlyHere', herePaise: here.paise });
    } else if (here.deleted !== there.deleted) {
      out.push({ what, label, problem: 'deleted', herePaise: here.paise, cloudPaise: there.paise });
    } else if (!here.deleted && here.paise !== there.paise) {
      out.push({ what, label, problem: 'amount', herePaise: here.paise, cloudPaise: there.paise });
    }
  }
  for (const [id, there] of remote) {
    if (!seen.has(id) && !there.deleted) out.push({ what, label: recordLabel(what, id), problem: 'onlyCloud', cloudPaise: there.paise });
  }
}

/** This PC's records of the period against the cloud's, bills first. */
export function compareRecords(
  local: LocalRecords, cloudBills: Map<string, CloudRecord>, cloudEntries: Map<string, CloudRecord>,
): Comparison {
  const diffs: Difference[] = [];
  compareKind('bill', local.bills, cloudBills, diffs);
  compareKind('entry', local.entries, cloudEntries, diffs);
  const kept = local.bills.filter((b) => !b.deleted);
  return {
    bills: kept.length,
    billsPaise: kept.reduce((sum, b) => sum + b.paise, 0),
    entries: local.entries.length,
    diffs,
  };
}

const CHECK_PAGE = 500;

/** The account's documents of one collection from `sinceMs` on, by document id; amounts come in rupees. */
export async function readCloudAmounts(
  uid: string, collection: PulledCollection, sinceMs: number, amountField: string, adapter: CloudAdapter = defaultCloud,
): Promise<Map<string, CloudRecord>> {
  const docs: DocSnap[] = [];
  for (let after: DocSnap | undefined; ;) {
    const page = await adapter.queryPage(`users/${uid}/${collection}`, { orderBy: 'timestamp', from: sinceMs, after, limit: CHECK_PAGE });
    docs.push(...page);
    if (page.length < CHECK_PAGE) break;
    after = page[page.length - 1];
  }
  const out = new Map<string, CloudRecord>();
  for (const { id, data } of docs) {
    const amount = data[amountField];
    out.set(id, {
      cloudId: id,
      paise: typeof amount === 'number' && Number.isFinite(amount) ? toPaise(amount) : 0,
      deleted: data.isDeleted === true || data.deleted === true,
      kind: data.type == null ? '' : String(data.type),
    });
  }
  return out;
}

/** The check of the last `days` days; fails with the first failing read. */
export async function runDataCheck(
  uid: string, days: number,
  source: { localRecords: (sinceMs: number) => Promise<LocalRecords> } = api, adapter: CloudAdapter = defaultCloud,
): Promise<DataCheck> {
  const since = Date.now() - days * DAY_MS;
  const [local, bills, entries] = await Promise.all([
    source.localRecords(since),
    readCloudAmounts(uid, 'bills', since, 'totalAmount', adapter),
    readCloudAmounts(uid, 'transactions', since, 'amount', adapter),
  ]);
  return { ...compareRecords(local, bills, entries), at: Date.now(), days };
}

/** One difference as a line of the report (English, no amounts). */
export function diffLine(d: Difference): string {
  const subject = d.what === 'bill' ? `bill ${d.label}` : `udhaar entry ${d.label}`;
  switch (d.problem) {
    case 'notSent':
      return `${d.what === 'bill' ? 'a bill' : 'an udhaar entry'} not uploaded yet`;
    case 'onlyHere':
      return `${subject} only on this PC`;
    case 'onlyCloud':
      return `${subject} only in the cloud`;
    case 'deleted':
      return `${subject} deleted on one side only`;
    case 'amount':
      return `${subject}: amount differs`;
  }
}

/** One difference as the help dialog shows it, amounts with their paise. */
export function diffText(t: Translator, d: Difference): string {
  const what = t(d.what === 'bill' ? 'dcBill' : 'dcEntry', { no: d.label });
  const here = formatMoney(d.herePaise ?? 0);
  const there = formatMoney(d.cloudPaise ?? 0);
  switch (d.problem) {
    case 'notSent':
      return t('dcNotSent', { amount: here });
    case 'onlyHere':
      return t('dcOnlyHere', { what, amount: here });
    case 'onlyCloud':
      return t('dcOnlyCloud', { what, amount: there });
    case 'amount':
      return t('dcAmount', { what, here, cloud: there });
    case 'deleted':
      return t('dcDeleted', { what });
  }
}

/** Dialog headline: the dictionary key and its count; null while no status is known. */
export function syncHeadline(status: SyncStatus | null, online: boolean): { key: string; n: number } | null {
  if (!status) return null;
  const n = status.total;
  if (status.blocked) return { key: n > 0 ? 'syncWaitingBlocked' : 'syncOff', n };
  if (n === 0) return { key: 'syncAllUp', n };
  return { key: online ? 'syncWaiting' : 'syncWaitingOffline', n };
}

/** Whether nothing waits and nothing holds uploads back. */
export function allUp(status: SyncStatus | null): boolean {
  return !!status && status.total === 0 && !status.blocked;
}

const KIND_KEYS: Record<string, string> = {
  bill: 'syncKindBills', bill_due: 'syncKindBills', bill_ret: 'syncKindReturns', customer: 'syncKindCustomers', item: 'syncKindProducts',
  item_stock: 'syncKindStock', stock: 'syncKindStock', txn: 'syncKindUdhaar', supplier: 'syncKindSuppliers',
  purchase: 'syncKindPurchases', spay: 'syncKindSupplierPayments', cn: 'syncKindCreditNotes', shop: 'syncKindShop',
  settings: 'syncKindShop',
};

export const kindKey = (kind: string): string => KIND_KEYS[kind] ?? 'syncKindOther';

/** Why uploads wait, in words: the first download's own text, any other reason the login's. */
export function blockedText(t: Translator, reason: string): string {
  return t(reason === 'first_download' ? 'syncBlockedFirstDownload' : 'syncBlockedLogin');
}

export const REPORT_DIFFS = 15;
export const REPORT_PROBLEMS = 8;

export interface ReportInput {
  info: AppInfo | null;
  shopName: string;
  phone: string;
  deviceCode: string;
  /** The browser's user-agent text and platform name. */
  userAgent: string;
  platform: string;
  lastPullAt: number;
  lastPushAt: number;
  status: SyncStatus | null;
  channel: string;
  readyVersion: string | null;
  chainBroken: number | null;
  check: DataCheck | null;
  problems: Problem[];
  crashes: SupportProblems['crashes'];
}

const when = (ms: number) => shownAt(ms, 'dayMonthTime');

/** The lines of the support report. */
export function supportReport(r: ReportInput): string[] {
  const lines = [
    `Tavrelon POS ${r.info ? `v${r.info.version} (data v${r.info.schema})` : '(preview)'}`,
    `Shop: ${r.shopName}${r.phone ? ` · +${r.phone}` : ''}`,
    `This PC: ${r.deviceCode || '-'} · ${r.userAgent.includes('Windows NT 10') ? 'Windows 10/11' : r.platform}`,
    `Phone changes: ${r.lastPullAt ? when(r.lastPullAt) : '-'} · Upload: ${r.lastPushAt ? when(r.lastPushAt) : '-'}`,
  ];
  if (r.status) {
    const s = r.status;
    if (s.total === 0) lines.push('Sync: everything in the cloud');
    else {
      const entries = s.waiting.map((w) => {
        let text = `${w.kind} ${w.count}`;
        if (w.attempts > 0) text += ` ×${w.attempts}${w.lastError ? ` "${w.lastError}"` : ''}`;
        return text;
      });
      lines.push(`Sync: ${s.total} waiting${s.blocked ? ` (${s.blocked})` : ''} · ${entries.join(', ')}`);
    }
  }
  lines.push(`Updates: ${r.channel}${r.readyVersion ? ` · ${r.readyVersion} ready` : ''}`);
  lines.push(`Bill check: ${r.chainBroken === null ? 'OK' : `changed at bill ${r.chainBroken}`}`);
  if (r.check) {
    const c = r.check;
    const found = c.diffs.length ? `${c.diffs.length} differences` : 'same as the cloud';
    lines.push(`Data check (${when(c.at)}, ${c.days} days): ${c.bills} bills, ${c.entries} entries, ${found}`);
    for (const d of c.diffs.slice(0, REPORT_DIFFS)) lines.push(`- ${diffLine(d)}`);
  }
  if (r.problems.length) {
    lines.push('Recent problems:');
    for (const p of r.problems.slice(-REPORT_PROBLEMS)) lines.push(`- ${when(p.at)} ${p.text}`);
  } else lines.push('No recent problems');
  if (r.crashes.length) {
    lines.push('Unexpected stops:');
    for (const [at, version, message] of r.crashes) lines.push(`- ${when(at)} v${version} ${message}`);
  }
  return lines;
}

/** The WhatsApp click-to-chat link that carries the report; the user picks the contact. */
export function reportLink(lines: string[]): string {
  return `https://wa.me/?text=${encodeURIComponent(lines.join('\n'))}`;
}
