import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend, type Backend } from './api';
import type { AutomationDue, Automation, KhataRow, NewMessageArgs, WaSettings } from './contract';
import './groups';
import { translate } from './i18n';
import { OWNER_PERMS } from './perms';
import type { SessionInfo, ShopProfile } from './records';
import { resetGroups } from './registry';
import { automationDedupeKey, reminderCandidates, runAutoReminders, runAutomations, runCycle } from './runner';
import { useSession } from './session';
import { useShop } from './shop';

const t = (key: string, values?: Record<string, string | number>) => translate('en', key, values);
const DAY = 86_400_000;
const NOW = Date.UTC(2026, 11, 16, 6);
const shop = { name: 'Kirana', phone: '', upiId: '' } as ShopProfile;

const row = (id: number, balancePaise: number, more: Partial<KhataRow> = {}): KhataRow => ({
  id, name: `C${id}`, phone: `98765000${String(id).padStart(2, '0')}`, balancePaise, lastVisit: 0, days: 3, bucket: 'FRESH',
  overdue: false, remindedAt: 0, ...more,
});
const settings = (more: Partial<WaSettings> = {}) =>
  ({ mode: 'linked', paused: false, autoReminders: true, remindEveryDays: 7, remindMinDuePaise: 10_000, ...more }) as WaSettings;
const automation = (kind: string, more: Partial<Automation> = {}) =>
  ({ kind, enabled: true, days: 5, message: '', offer: '', couponCode: '', rewardKind: '', rewardValue: 0, rewardDays: 0, minBillPaise: 0, ...more }) as Automation;

let calls: string[];
let enqueued: NewMessageArgs[];
let marked: number[];
let sends: { campaign: { kind?: string }; messages: { body: string; dedupeKey?: string; phone: string }[] }[];

function backend(more: Backend = {}, wa = settings(), rows: KhataRow[] = [], due: AutomationDue[] = []): void {
  calls = [];
  enqueued = [];
  marked = [];
  sends = [];
  const methods: Backend = {
    waSettings: async () => wa,
    waStatus: async () => ({ mode: wa.mode }) as never,
    khataBook: async () => ({ rows }) as never,
    waEnqueue: async (messages: NewMessageArgs[]) => {
      enqueued.push(...messages);
      return messages.map((_, i) => ({ id: i + 1, outcome: 'queued' }));
    },
    markReminded: async (id) => {
      marked.push(id);
      return null;
    },
    automationsDue: async () => due,
    campaignSend: async (campaign, messages) => {
      sends.push({ campaign, messages } as never);
      return { campaignId: 1, queued: messages.length, duplicate: 0, optedOut: 0, notCustomer: 0, invalid: 0 };
    },
    ...more,
  };
  installBackend(Object.fromEntries(Object.entries(methods).map(([name, fn]) => [name, (...args: never[]) => {
    calls.push(name);
    return (fn as (...a: never[]) => Promise<unknown>)(...args);
  }])) as Backend);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(NOW);
  useSession.setState({ info: null });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('reminderCandidates', () => {
  it.each([
    ['₹99.99 against ₹100', row(1, 9_999), false],
    ['exactly ₹100', row(1, 10_000), true],
    ['no phone', row(1, 50_000, { phone: '' }), false],
    ['an advance', row(1, -50_000), false],
    ['reminded 6 days 23 hours ago', row(1, 50_000, { remindedAt: NOW - 7 * DAY + 3_600_000 }), false],
    ['reminded 7 days ago exactly', row(1, 50_000, { remindedAt: NOW - 7 * DAY }), true],
  ])('%s', (_, r, due) => {
    expect(reminderCandidates([r], 10_000, 7, NOW)).toEqual(due ? [r] : []);
  });
});

describe('runAutoReminders', () => {
  it('queues each candidate under its period\'s key and marks only those queued', async () => {
    const rows = Array.from({ length: 10 }, (_, i) => row(i + 1, 20_000));
    backend({
      waEnqueue: async (messages: NewMessageArgs[]) => {
        enqueued.push(...messages);
        return messages.map((_, i) => ({ id: i + 1, outcome: i === 3 ? 'queued' : 'opted_out' }));
      },
    }, settings(), rows);
    expect(await runAutoReminders(t, shop)).toBe(1);
    expect(enqueued).toHaveLength(10);
    expect(enqueued[0]).toMatchObject({ kind: 'reminder', customerId: 1, dedupeKey: `reminder-auto:1:${Math.floor(NOW / (7 * DAY))}` });
    expect(marked).toEqual([4]);
  });

  it('leaves a phone that makes no queue number unmarked', async () => {
    backend({}, settings(), [row(1, 20_000), row(2, 20_000, { phone: '12345' })]);
    expect(await runAutoReminders(t, shop)).toBe(1);
    expect(marked).toEqual([1]);
  });

  it.each([
    ['sending off', settings({ mode: 'off' })],
    ['the queue paused', settings({ paused: true })],
    ['automatic reminders off', settings({ autoReminders: false })],
  ])('reads nothing more with %s', async (_, wa) => {
    backend({}, wa, [row(1, 20_000)]);
    expect(await runAutoReminders(t, shop)).toBe(0);
    expect(calls).toEqual(['waSettings']);
  });

  it('calls nothing for a counter user without the udhaar right, and ends quietly on a failure', async () => {
    useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...OWNER_PERMS, udhaar: false } } as SessionInfo });
    backend({}, settings(), [row(1, 20_000)]);
    expect(await runAutoReminders(t, shop)).toBe(0);
    expect(calls).toEqual([]);
    useSession.setState({ info: null });
    backend({ khataBook: async () => Promise.reject({ code: 'db', message: 'database is busy, try again' }) }, settings());
    expect(await runAutoReminders(t, shop)).toBe(0);
    // The running mark was cleared: the next run reads again.
    backend({}, settings(), [row(1, 20_000)]);
    expect(await runAutoReminders(t, shop)).toBe(1);
  });
});

describe('automationDedupeKey', () => {
  it.each([
    ['birthday', { id: 3, name: 'A', phone: '' }, 'auto:birthday:3:2026'],
    ['win_back', { id: 3, name: 'A', phone: '', lastVisit: 1_700_000_000_123 }, 'auto:win_back:3:1700000000123'],
    ['welcome', { id: 3, name: 'A', phone: '', refId: 8 }, 'auto:welcome:3:1'],
    ['feedback', { id: 3, name: 'A', phone: '', refId: 8 }, 'auto:feedback:3:8'],
    ['stamps', { id: 3, name: 'A', phone: '' }, 'auto:stamps:3:0'],
  ])('%s', (kind, c, key) => {
    expect(automationDedupeKey(kind, c, NOW)).toBe(key);
  });
});

describe('runAutomations', () => {
  const customer = (id: number, phone: string, more: object = {}) =>
    ({ id, name: `Cust${id} Kumar`, phone, lastVisit: 1_000 * id, refId: 0, friend: '', ...more });

  it('fills the default text of a blank message, sends one message per phone, and keeps the template unfilled', async () => {
    const due = [{ automation: automation('birthday', { message: '   ', offer: '10% off' }), customers: [customer(1, '9876500001'), customer(2, '9876500001')] }];
    backend({}, settings({ autoReminders: false }), [], due as never);
    expect(await runAutomations(t, shop)).toBe(1);
    expect(sends).toHaveLength(1);
    expect(sends[0].campaign).toMatchObject({ kind: 'birthday', name: 'birthday', audience: '', message: t('autoText_birthday'), windowDays: 14 });
    expect(sends[0].messages).toEqual([expect.objectContaining({
      phone: '919876500001', dedupeKey: 'auto:birthday:1:2026',
      body: 'Happy birthday Cust1! 🎂\nWishing you a wonderful year ahead from all of us at Kirana.\nYour birthday gift: 10% off',
    })]);
  });

  it('lets a stamps automation the core refuses hold back none after it', async () => {
    const due = [
      { automation: automation('stamps'), customers: [customer(1, '9876500001')] },
      { automation: automation('birthday'), customers: [customer(2, '9876500002')] },
    ];
    backend({
      campaignSend: async (campaign, messages) => {
        if (campaign.kind === 'stamps') throw { code: 'invalid', message: 'set the reward first' };
        sends.push({ campaign, messages } as never);
        return { campaignId: 1, queued: messages.length, duplicate: 0, optedOut: 0, notCustomer: 0, invalid: 0 };
      },
    }, settings(), [], due as never);
    expect(await runAutomations(t, shop)).toBe(1);
    expect(sends.map((s) => s.campaign.kind)).toEqual(['birthday']);
  });

  it('leaves {code} for the core in stamps and referral, with the reward and the visits', async () => {
    const due = [{ automation: automation('stamps', { rewardKind: 'flat', rewardValue: 5_000, days: 6 }), customers: [customer(1, '9876500001', { refId: 4 })] }];
    backend({}, settings(), [], due as never);
    await runAutomations(t, shop);
    expect(sends[0].messages[0].body).toContain('You have completed 6 visits and earned a reward: ₹50 off\nYour coupon code: {code}');
    expect(sends[0].messages[0].dedupeKey).toBe('auto:stamps:1:4');
  });

  it('reads nothing more when sending is off or paused, and calls nothing without the reports right', async () => {
    for (const wa of [settings({ mode: 'off' }), settings({ paused: true })]) {
      backend({}, wa);
      expect(await runAutomations(t, shop)).toBe(0);
      expect(calls).toEqual(['waSettings']);
    }
    useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...OWNER_PERMS, reports: false } } as SessionInfo });
    backend();
    expect(await runAutomations(t, shop)).toBe(0);
    expect(calls).toEqual([]);
  });
});

describe('a cycle', () => {
  it('runs the automations with automatic reminders off, after the reminders', async () => {
    useShop.setState({ shop });
    const due = [{ automation: automation('welcome'), customers: [customer(7)] }];
    function customer(id: number) {
      return { id, name: 'Ravi', phone: '9876500007', lastVisit: 0, refId: 0, friend: '' };
    }
    backend({}, settings({ autoReminders: false }), [row(1, 20_000)], due as never);
    await runCycle();
    expect(calls).toEqual(['waSettings', 'waSettings', 'automationsDue', 'campaignSend']);
    expect(enqueued).toEqual([]);
  });

  it('does nothing while no group lends the rules', async () => {
    useShop.setState({ shop });
    resetGroups();
    backend({}, settings(), [row(1, 20_000)], [{ automation: automation('welcome'), customers: [] }] as never);
    await runCycle();
    expect(calls).toEqual([]);
  });
});
