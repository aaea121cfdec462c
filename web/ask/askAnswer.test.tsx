import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend, type Backend } from '../core/api';
import type { KhataRow, ProfitAndLoss, SalesSummary } from '../core/contract';
import '../core/groups';
import { translate, useLang } from '../core/i18n';
import { OWNER_PERMS } from '../core/perms';
import type { Perms, SessionInfo } from '../core/records';
import { useSession } from '../core/session';
import { useShop } from '../core/shop';
import { useWaStatus } from '../core/wa';
import { answerQuestion, runAction, type AskEnv } from './askAnswer';
import { AskPanel } from './AskPanel';
import type { ShopProfile, WaStatus } from '../core/records';

afterEach(cleanup);

const t = (key: string, values?: Record<string, string | number>) => translate('en', key, values);
const NOW = Date.UTC(2026, 11, 16, 6);
const env = (perms: Partial<Perms> = {}): AskEnv => ({ t, perms: { ...OWNER_PERMS, ...perms }, now: NOW });
const row = (id: number, name: string, balancePaise: number, more: Partial<KhataRow> = {}): KhataRow => ({
  id, name, phone: `98765000${String(id).padStart(2, '0')}`, balancePaise, lastVisit: 0, days: 3, bucket: 'FRESH',
  overdue: false, remindedAt: 0, ...more,
});
const summary = (more: Partial<SalesSummary> = {}) => ({
  bills: 2, salesPaise: 45_000, averagePaise: 22_500, discountPaise: 0, taxPaise: 0, byMode: [], udhaarGivenPaise: 0,
  udhaarCollectedPaise: 0, topItems: [], daily: [], lowStock: [], ...more,
}) as SalesSummary;

let calls: string[];
/** A facade that records each command it is asked. */
function backend(methods: Backend): void {
  calls = [];
  const recorded = Object.fromEntries(Object.entries(methods).map(([name, fn]) => [name, (...args: never[]) => {
    calls.push(name);
    return (fn as (...a: never[]) => Promise<unknown>)(...args);
  }]));
  installBackend(recorded as Backend);
}

describe('answerQuestion', () => {
  it('answers the sales of the period with the summary\'s figures, and at most five top items', async () => {
    const items = Array.from({ length: 7 }, (_, i) => ({ name: `Item ${i + 1}`, variant: '', qty: 1.5, totalPaise: 10_000 * (7 - i) }));
    backend({ reportSummary: async () => summary({ topItems: items }) });
    expect(await answerQuestion({ type: 'question', intent: 'SALES', period: 'today' }, [], env()))
      .toBe('Today: ₹450 from 2 bills (average ₹225).');
    const top = await answerQuestion({ type: 'question', intent: 'TOP_ITEMS', period: 'week' }, [], env());
    expect(top.split('\n')).toEqual([
      'Top items, Last 7 days:', '1. Item 1 — 1.5 · ₹700', '2. Item 2 — 1.5 · ₹600', '3. Item 3 — 1.5 · ₹500',
      '4. Item 4 — 1.5 · ₹400', '5. Item 5 — 1.5 · ₹300',
    ]);
  });

  it('lists the overdue by age, oldest first, and says when none is', async () => {
    const rows = [row(1, 'Asha', 5_000, { overdue: true, days: 40 }), row(2, 'Bina', 20_000), row(3, 'Chandu', 7_550, { overdue: true, days: 95 })];
    const q = { type: 'question', intent: 'UDHAAR_OVERDUE', period: 'today' } as const;
    expect((await answerQuestion(q, rows, env())).split('\n')).toEqual([
      '2 customers owe ₹125.50 for more than 30 days:', '• Chandu — ₹75.50 · 95 days', '• Asha — ₹50 · 40 days',
    ]);
    expect(await answerQuestion(q, [rows[1]], env())).toBe('No udhaar older than 30 days.');
  });

  it('writes a margin of null as "—", and asks the cost right before calling', async () => {
    backend({ profitAndLoss: async () => ({ profitPaise: 0, netPaise: 10_000, marginPct: null }) as unknown as ProfitAndLoss });
    const q = { type: 'question', intent: 'PROFIT', period: 'month' } as const;
    expect(await answerQuestion(q, [], env())).toBe('This month: profit ₹0 on sales of ₹100 (margin —%).');
    calls = [];
    expect(await answerQuestion(q, [], env({ cost: false }))).toBe(t('askNoPerm'));
    expect(calls).toEqual([]);
  });

  it('counts a failed business_tips as no tips, and hands a refused gst_summary on', async () => {
    backend({
      businessTips: async () => Promise.reject({ code: 'invalid', message: 'not allowed for you: reports. Ask the owner' }),
      gstSummary: async () => Promise.reject({ code: 'invalid', message: 'not allowed for you: reports. Ask the owner' }),
    });
    expect(await answerQuestion({ type: 'question', intent: 'PEAK_HOURS', period: 'today' }, [], env())).toBe(t('askPeakNone'));
    await expect(answerQuestion({ type: 'question', intent: 'GST', period: 'month' }, [], env()))
      .rejects.toMatchObject({ message: 'not allowed for you: reports. Ask the owner' });
  });

  it('answers the khata questions only with the udhaar right', async () => {
    const q = { type: 'question', intent: 'UDHAAR_TOTAL', period: 'today' } as const;
    const rows = [row(1, 'Asha', 5_000), row(2, 'Bina', -2_000), row(3, 'Chandu', 1_000)];
    expect(await answerQuestion(q, rows, env())).toBe('Udhaar to collect: ₹60 from 2 customers.');
    expect(await answerQuestion(q, rows, env({ udhaar: false }))).toBe(t('askNoPerm'));
  });
});

describe('runAction', () => {
  const shop = { name: 'Kirana' } as ShopProfile;
  let marked: number[];
  const reminderBackend = (outcome: string) => {
    marked = [];
    backend({
      khataBook: async () => ({ rows: [row(1, 'Navrek', 15_000), row(2, 'Asha', 0)] }) as never,
      waEnqueue: async () => [{ id: 9, outcome }] as never,
      waStatus: async () => ({ mode: 'linked' }) as WaStatus,
      openWhatsApp: async () => {},
      markReminded: async (id) => {
        marked.push(id);
        return null;
      },
    });
  };
  beforeEach(() => {
    useShop.setState({ shop });
    useWaStatus.setState({ status: { mode: 'linked' } as WaStatus });
  });

  it.each([
    ['queued', [1], t('waQueuedToast')],
    ['duplicate', [], t('waDuplicateToast')],
    ['opted_out', [], t('waOptedOutToast')],
  ])('marks a reminder only when it was queued or opened: %s', async (outcome, expected, reply) => {
    reminderBackend(outcome);
    expect(await runAction({ type: 'action', action: 'SEND_REMINDER', name: 'Navrek', amountPaise: 0 }, env())).toBe(reply);
    expect(marked).toEqual(expected);
  });

  it('opens the chat with sending off, and cannot remind a customer who owes nothing', async () => {
    reminderBackend('queued');
    useWaStatus.setState({ status: { mode: 'off' } as WaStatus });
    expect(await runAction({ type: 'action', action: 'SEND_REMINDER', name: 'Navrek', amountPaise: 0 }, env()))
      .toBe('WhatsApp opened for Navrek.');
    expect(marked).toEqual([1]);
    expect(await runAction({ type: 'action', action: 'SEND_REMINDER', name: 'Asha', amountPaise: 0 }, env()))
      .toBe(t('askCantRemind', { name: 'Asha' }));
    expect(await runAction({ type: 'action', action: 'SEND_REMINDER', name: 'Gone', amountPaise: 0 }, env())).toBe(t('askNothing'));
  });

  it('writes udhaar given as TAKE and a payment as GIVE in cash, and answers the new balance', async () => {
    const entries: unknown[] = [];
    backend({
      khataBook: async () => ({ rows: [row(1, 'Navrek', 0)] }) as never,
      addLedgerEntry: async (entry) => {
        entries.push(entry);
        return { customer: { balancePaise: 150_000 } } as never;
      },
    });
    expect(await runAction({ type: 'action', action: 'UDHAAR_GAVE', name: 'Navrek', amountPaise: 150_000 }, env()))
      .toBe('Done. Navrek now owes ₹1,500.');
    await runAction({ type: 'action', action: 'PAYMENT_RECEIVED', name: 'Navrek', amountPaise: 1_250 }, env());
    expect(entries).toEqual([
      { customerId: 1, kind: 'TAKE', amountPaise: 150_000, note: '', mode: '' },
      { customerId: 1, kind: 'GIVE', amountPaise: 1_250, note: '', mode: 'CASH' },
    ]);
    calls = [];
    expect(await runAction({ type: 'action', action: 'UDHAAR_GAVE', name: 'Navrek', amountPaise: 100 }, env({ udhaar: false })))
      .toBe(t('askNoPerm'));
    expect(calls).toEqual([]);
  });
});

describe('AskPanel', () => {
  const info = (perms: Partial<Perms>): SessionInfo =>
    ({ usersEnabled: true, locked: false, user: null, perms: { ...OWNER_PERMS, role: 'cashier', ...perms } }) as SessionInfo;
  let written: unknown[];
  beforeEach(() => {
    useLang.setState({ lang: 'en' });
    useSession.setState({ info: null });
    written = [];
    backend({
      khataBook: async () => ({ rows: [row(1, 'Navrek', 0)] }) as never,
      listProducts: async () => ({ rows: [], total: 0, lowStockCount: 0 }),
      reportSummary: async () => summary(),
      addLedgerEntry: async (entry) => {
        written.push(entry);
        return { customer: { balancePaise: 150_000 } } as never;
      },
    });
  });
  const ask = (text: string) => {
    const field = screen.getByRole('textbox');
    fireEvent.change(field, { target: { value: text } });
    fireEvent.submit(field.closest('form')!);
  };

  it('greets with the examples, which go away after the first text; Enter sends', async () => {
    render(<AskPanel onClose={() => {}} onOpen={() => {}} />);
    expect(screen.getByText(t('askHello'))).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole('textbox'));
    fireEvent.click(screen.getByRole('button', { name: 'aaj ki bikri' }));
    await screen.findByText('Today: ₹450 from 2 bills (average ₹225).');
    expect(screen.queryByRole('button', { name: 'stock khatam' })).toBeNull();
  });

  it('confirms before writing: Cancel writes nothing, Yes writes once', async () => {
    render(<AskPanel onClose={() => {}} onOpen={() => {}} />);
    ask('Navrek ko 1,500 udhaar diya');
    const offer = await screen.findByText('Note udhaar of ₹1,500 given to Navrek?');
    fireEvent.click(within(offer).getByRole('button', { name: t('cancel') }));
    expect(screen.queryByRole('button', { name: t('askYes') })).toBeNull();
    ask('Navrek ko 1,500 udhaar diya');
    fireEvent.click(await screen.findByRole('button', { name: t('askYes') }));
    await screen.findByText('Done. Navrek now owes ₹1,500.');
    expect(written).toHaveLength(1);
  });

  it('without the udhaar right reads no khata book, refuses its questions and still answers the others', async () => {
    useSession.setState({ info: info({ udhaar: false }) });
    render(<AskPanel onClose={() => {}} onOpen={() => {}} />);
    ask('kiska sabse zyada udhaar');
    await screen.findByText(t('askNoPerm'));
    ask('aaj ki bikri');
    await screen.findByText('Today: ₹450 from 2 bills (average ₹225).');
    expect(calls).not.toContain('khataBook');
  });

  it('opens a screen, answers a failed read with its text, and closes on Escape', async () => {
    const onOpen = vi.fn();
    const onClose = vi.fn();
    render(<AskPanel onClose={onClose} onOpen={onOpen} />);
    ask('report kholo');
    await screen.findByText(t('askOpened'));
    expect(onOpen).toHaveBeenCalledWith('reports');
    installBackend({
      khataBook: async () => Promise.reject({ code: 'db', message: 'database is busy, try again' }),
      listProducts: async () => ({ rows: [], total: 0, lowStockCount: 0 }),
    });
    ask('aaj ki bikri');
    await screen.findByText('database is busy, try again');
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });
});
