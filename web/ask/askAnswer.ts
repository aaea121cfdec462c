// The assistant's answers from the report commands, and the khata entries it
// writes once the user said yes. The panel's rights are checked here before
// any call; the core still checks its own for each command.
import { api } from '../core/api';
import type { KhataRow } from '../core/contract';
import { t as currentT, type Translator } from '../core/i18n';
import { formatMoney, formatQty } from '../core/money';
import type { Perms } from '../core/records';
import { groupFunction } from '../core/registry';
import { permsOf, useSession } from '../core/session';
import { useShop } from '../core/shop';
import { sendOrQueue, waOutcomeText } from '../core/wa';
import { periodRange, type AskActionResult, type AskQuestion } from './ask';
import { OPENING_CREDIT_NOTE } from '../core/notes';

export interface AskEnv {
  t: Translator;
  perms: Perms;
  now: number;
}

/** The translator, rights and time as they are now. */
export const askEnvNow = (): AskEnv => ({ t: currentT, perms: permsOf(useSession.getState().info), now: Date.now() });

const money = (paise: number) => formatMoney(paise, '₹', true);

export const EXAMPLES = ['askEx1', 'askEx2', 'askEx3', 'askEx4', 'askEx5', 'askEx6'];

// The khata questions need the udhaar right: the core gives the book only with it.
const RIGHT: Partial<Record<AskQuestion['intent'], 'reports' | 'cost' | 'udhaar'>> = {
  SALES: 'reports', PAYMENT_MODES: 'reports', TOP_ITEMS: 'reports',
  PROFIT: 'cost', SLOW_STOCK: 'cost', SUPPLIER_DUES: 'cost',
  UDHAAR_TOTAL: 'udhaar', UDHAAR_TOP: 'udhaar', UDHAAR_OVERDUE: 'udhaar', CUSTOMER: 'udhaar',
};

export async function answerQuestion(q: AskQuestion, rows: readonly KhataRow[], env: AskEnv = askEnvNow()): Promise<string> {
  const { t, perms } = env;
  const right = RIGHT[q.intent];
  if (right && !perms[right]) return t('askNoPerm');
  const range = periodRange(q.period, env.now);
  const period = t(range.label);
  const lines = (head: string, list: string[]) => [head, ...(list.length ? list : [t('askNothing')])].join('\n');
  const owing = rows.filter((r) => r.balancePaise > 0);

  switch (q.intent) {
    case 'SALES': {
      const s = await api.reportSummary(range.fromMs, range.toMs);
      return t('askSales', { period, amount: money(s.salesPaise), n: s.bills, avg: money(s.averagePaise) });
    }
    case 'PAYMENT_MODES': {
      const s = await api.reportSummary(range.fromMs, range.toMs);
      const modes = s.byMode.map((m) => `${m.mode} ${money(m.totalPaise)} (${m.count})`);
      return `${period}: ${modes.length ? modes.join(' · ') : t('askNothing')}`;
    }
    case 'TOP_ITEMS': {
      const s = await api.reportSummary(range.fromMs, range.toMs);
      return lines(t('askTop', { period }),
        s.topItems.slice(0, 5).map((it, i) => `${i + 1}. ${it.name} — ${formatQty(it.qty)} · ${money(it.totalPaise)}`));
    }
    case 'UDHAAR_TOTAL':
      return t('askUdhaarTotal', { amount: money(owing.reduce((sum, r) => sum + r.balancePaise, 0)), n: owing.length });
    case 'UDHAAR_TOP':
      return lines(t('askUdhaarTop'), [...owing].sort((a, b) => b.balancePaise - a.balancePaise).slice(0, 5)
        .map((r, i) => `${i + 1}. ${r.name} — ${money(r.balancePaise)}`));
    case 'UDHAAR_OVERDUE': {
      const late = rows.filter((r) => r.overdue).sort((a, b) => b.days - a.days);
      if (!late.length) return t('askNoOverdue');
      const head = t('askOverdue', { n: late.length, amount: money(late.reduce((sum, r) => sum + r.balancePaise, 0)) });
      return [head, ...late.slice(0, 5).map((r) => `• ${r.name} — ${money(r.balancePaise)} · ${t('daysAgo', { n: r.days })}`)].join('\n');
    }
    case 'CUSTOMER': {
      const r = rows.find((row) => row.name === q.name);
      if (!r) return t('askNothing');
      if (r.balancePaise > 0) return t('askCustomerDue', { name: r.name, amount: money(r.balancePaise), n: r.days });
      if (r.balancePaise < 0) return t('askCustomerAdvance', { name: r.name, amount: money(-r.balancePaise) });
      return t('askCustomerClear', { name: r.name });
    }
    case 'PROFIT': {
      const p = await api.profitAndLoss(range.fromMs, range.toMs);
      return t('askProfit', {
        period, profit: money(p.profitPaise), sales: money(p.netPaise), margin: p.marginPct == null ? '—' : p.marginPct.toFixed(1),
      });
    }
    case 'ITEM_SALES': {
      const name = q.name ?? '';
      if (perms.cost) {
        const p = await api.profitAndLoss(range.fromMs, range.toMs);
        const hit = p.byItem.find((g) => g.label.toLowerCase().startsWith(name.toLowerCase()));
        if (hit) return t('askItem', { name: hit.label, period, qty: formatQty(hit.count), amount: money(hit.salesPaise) });
      } else {
        const s = await api.reportSummary(range.fromMs, range.toMs);
        const hit = s.topItems.find((it) => it.name === name);
        if (hit) return t('askItem', { name: hit.name, period, qty: formatQty(hit.qty), amount: money(hit.totalPaise) });
      }
      return t('askItemNone', { name, period });
    }
    case 'LOW_STOCK': {
      const page = await api.listProducts({ query: '', category: '', lowStock: true, offset: 0, limit: 10 });
      if (!page.rows.length) return t('askLowNone');
      return [t('askLow', { n: page.total }), ...page.rows.map((r) => `• ${r.name} — ${formatQty(r.stock)} ${r.unit}`)].join('\n');
    }
    case 'SLOW_STOCK': {
      const sp = await api.stockProfit();
      const idle = sp.rows.filter((r) => r.trackStock && r.stock > 0 && (r.idleDays ?? 0) >= 60).slice(0, 6);
      if (!idle.length) return t('spSlowNone');
      return [t('askSlow'), ...idle.map((r) => `• ${r.name} — ${t('spIdle', { n: r.idleDays ?? 0 })}`)].join('\n');
    }
    case 'SUPPLIER_DUES': {
      const r = await api.supplierReport(0, 0);
      return t('askSupplier', { amount: money(r.outstandingPaise), overdue: money(r.overduePaise) });
    }
    case 'GST': {
      const g = await api.gstSummary(range.fromMs, range.toMs);
      const tax = g.rows.reduce((sum, r) => sum + r.taxPaise, 0);
      const taxable = g.rows.reduce((sum, r) => sum + r.taxablePaise, 0);
      return t('askGst', { period, amount: money(tax), taxable: money(taxable) });
    }
    case 'PEAK_HOURS': {
      const tips = await api.businessTips().catch(() => []);
      const peak = tips.find((tip) => tip.kind === 'peak');
      if (!peak) return t('askPeakNone');
      const d = peak.data as { from?: unknown; to?: unknown; sharePct?: unknown };
      return t('askPeak', { from: String(d.from ?? ''), to: String(d.to ?? ''), pct: String(d.sharePct ?? '') });
    }
    case 'HELP':
      return [t('askHelp'), ...EXAMPLES.map((k) => `• ${t(k)}`)].join('\n');
    default:
      return [t('askUnknown'), ...EXAMPLES.slice(0, 3).map((k) => `• ${t(k)}`)].join('\n');
  }
}

/** The khata book as the assistant reads it: every customer, the largest balance first. */
export const readKhata = async (): Promise<KhataRow[]> =>
  (await api.khataBook({ query: '', filter: '', sort: 'amount' })).rows;

const REMINDER_LINK = /^(\d{10}|91\d{10})$/;

/** Carries out an action the user confirmed; answers the chat's reply. */
export async function runAction(a: AskActionResult, env: AskEnv = askEnvNow()): Promise<string> {
  const { t } = env;
  if (a.action === 'ADD_CUSTOMER') {
    // The core checks the udhaar right of this one itself.
    await api.addCustomerFull(a.name, a.phone ?? '', '', 0, OPENING_CREDIT_NOTE);
    return t('askDoneCustomer', { name: a.name });
  }
  if (!env.perms.udhaar) return t('askNoPerm');
  const row = (await readKhata()).find((r) => r.name === a.name);
  if (!row) return t('askNothing');
  if (a.action === 'SEND_REMINDER') {
    const build = groupFunction('reminderMessage');
    const shop = useShop.getState().shop;
    if (!build || !shop || !REMINDER_LINK.test(row.phone.replace(/\D/g, '')) || row.balancePaise <= 0) {
      return t('askCantRemind', { name: row.name });
    }
    const outcome = await sendOrQueue(build(t, shop, row.id, row.name, row.phone, row.balancePaise, env.now));
    if (outcome === 'opened' || outcome === 'queued') await api.markReminded(row.id).catch(() => {});
    if (outcome === 'opened') return t('askDoneRemind', { name: row.name });
    return waOutcomeText(t, outcome) ?? '';
  }
  const got = a.action === 'PAYMENT_RECEIVED';
  const ledger = await api.addLedgerEntry({
    customerId: row.id, kind: got ? 'GIVE' : 'TAKE', amountPaise: a.amountPaise, note: '', mode: got ? 'CASH' : '',
  });
  return t('askDoneEntry', { name: row.name, amount: money(ledger.customer.balancePaise) });
}
