import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend, type Backend } from '../core/api';
import '../core/groups';
import type {
  CrmCustomer, CrmDashboard, CrmProfile, FeedbackList, GrowSettings, LoyaltyMember, LoyaltySettings, LoyaltySummary,
} from '../core/contract';
import { useLang } from '../core/i18n';
import { OWNER_PERMS } from '../core/perms';
import { useToasts } from '../core/problems';
import { useSession } from '../core/session';
import { useShop } from '../core/shop';
import { useLoyaltySettings } from '../loyalty/messages';
import { CustomerProfilePanel, monthHeights, ReferrerSection } from './CustomerProfilePanel';
import { averageOf, FeedbackTab, ReplySettingsCard } from './FeedbackTab';
import { GrowCustomerList } from './GrowCustomerList';
import { GrowDashboard, shares } from './GrowDashboard';
import { GrowGuide, GUIDE_HIDDEN_KEY } from './GrowGuide';
import { GrowHub } from './GrowHub';
import { expiryReminders, LoyaltyMemberList, LoyaltyOverview } from './LoyaltyPanels';
import { longDigits, profileChatNumber } from './parts';

const settings = { enabled: false, tiersOn: true, tierWindowDays: 180, pointValuePaise: 100, rupeesPerPoint: 100, messages: {} } as unknown as LoyaltySettings;

const dash = (over: Partial<CrmDashboard> = {}): CrmDashboard => ({
  customers: 12, active: 8, new30: 2, repeatRate: 40, returningRevenuePaise: 500_000, newRevenuePaise: 100_000, walkinRevenuePaise: 400_000,
  walkinShare: 29, segments: [{ segment: 'vip', count: 2, spendPaise: 300_000 }, { segment: 'no_visits', count: 0, spendPaise: 0 }],
  actions: [], loyaltyOn: false, members: 0, ...over,
});

const row = (over: Partial<CrmCustomer> = {}): CrmCustomer => ({
  id: 1, name: 'Asha', phone: '9876500011', visits: 3, spendPaise: 90_040, avgBillPaise: 30_013, firstVisit: 0, lastVisit: 0, daysSince: 4,
  segment: 'regular', udhaarPaise: 0, points: null, birthday: '', birthdaySoon: false, ...over,
});

const grow: GrowSettings = { googleReviewLink: '', thanksMessage: '', sorryMessage: '  ', joinEnabled: false, joinWord: 'JOIN', joinMessage: '', joinLoyalty: false };

let calls: [string, unknown[]][] = [];
const log = <T,>(name: string, answer: (...a: never[]) => T) => async (...a: unknown[]) => {
  calls.push([name, a]);
  return answer(...(a as never[]));
};
const callsOf = (name: string) => calls.filter(([n]) => n === name).map(([, a]) => a);
const backend = (b: Backend) => installBackend(b);
const as = (role: string, reports = true) =>
  useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...OWNER_PERMS, role, reports } } });
const toasts = () => useToasts.getState().toasts.map((x) => x.text);

beforeEach(() => {
  calls = [];
  localStorage.clear();
  useLang.setState({ lang: 'en', langChosen: true });
  useLoyaltySettings.setState({ settings });
  useShop.setState({ shop: { name: 'Sharma Store' } as never });
  useToasts.setState({ toasts: [] } as never);
  as('owner');
});
afterEach(() => {
  cleanup();
  useSession.setState({ info: null });
});

const guideSources = (done: { wa?: boolean; auto?: boolean; camp?: boolean; review?: boolean; join?: boolean }) => ({
  waStatus: async () => ({ mode: done.wa ? 'linked' : 'off', link: { status: done.wa ? 'connected' : 'off' } }) as never,
  automationsGet: async () => [{ kind: 'win_back', enabled: !!done.auto }] as never,
  campaignList: async () => (done.camp ? [{ id: 1 }] : []) as never,
  growSettings: async () => ({ ...grow, googleReviewLink: done.review ? 'https://g.page/x' : '', joinEnabled: !!done.join }),
});

describe('the guide', () => {
  it('shows four of five done at 80 %, nothing once all five are, and stays hidden once hidden', async () => {
    backend(guideSources({ wa: true, auto: true, camp: true, review: true }));
    const { unmount } = render(<GrowGuide go={() => {}} />);
    await screen.findByText('4 of 5 steps done');
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('80');
    fireEvent.click(screen.getByRole('button', { name: /Hide/ }));
    expect(localStorage.getItem(GUIDE_HIDDEN_KEY)).toBe('1');
    expect(screen.queryByText('4 of 5 steps done')).toBeNull();
    unmount();
    calls = [];
    backend({ ...guideSources({}), waStatus: log('waStatus', () => null) as never });
    render(<GrowGuide go={() => {}} />);
    await act(async () => {});
    expect(callsOf('waStatus')).toEqual([]);
    expect(screen.queryByRole('region')).toBeNull();
  });

  it('counts loyalty as optional and a failed source as not done', async () => {
    backend({ ...guideSources({ wa: true, auto: true, camp: true, review: true, join: true }) });
    const { container } = render(<GrowGuide go={() => {}} />);
    await act(async () => {});
    expect(container.textContent).toBe('');
    cleanup();
    backend({ ...guideSources({ wa: true, auto: true, camp: true, review: true, join: true }), campaignList: async () => Promise.reject(new Error('x')) });
    const go = vi.fn();
    render(<GrowGuide go={go} />);
    fireEvent.click(await screen.findByRole('button', { name: /Send your first campaign/ }));
    expect(go).toHaveBeenCalledWith('campaign');
  });
});

describe('the dashboard', () => {
  it('shows the empty state and no guide without customers', async () => {
    backend({ ...guideSources({}), crmDashboard: async () => dash({ customers: 0 }) });
    render(<GrowDashboard open={() => {}} campaign={() => {}} guide={() => {}} />);
    await screen.findByText('No customers yet');
    expect(screen.queryByText(/steps done/)).toBeNull();
  });

  it('words actions by count, offers where the kind does and links unhappy to feedback', async () => {
    const open = vi.fn();
    const campaign = vi.fn();
    backend({
      ...guideSources({}),
      crmDashboard: async () => dash({
        actions: [{ kind: 'win_back', count: 1, valuePaise: 45_060 }, { kind: 'udhaar', count: 3, valuePaise: 120_000 }, { kind: 'unhappy', count: 2, valuePaise: 0 }],
      }),
    });
    render(<GrowDashboard open={open} campaign={campaign} guide={() => {}} />);
    const win = await screen.findByTestId('action-win_back');
    expect(win.textContent).toContain('1 customer is slipping away');
    expect(win.textContent).toContain('Came regularly but not in the last 1-3 months. Spent about ₹451 per visit.');
    fireEvent.click(within(win).getByRole('button', { name: 'Send offer' }));
    expect(campaign).toHaveBeenCalledWith('at_risk');
    const udhaar = screen.getByTestId('action-udhaar');
    expect(udhaar.textContent).toContain('₹1,200 udhaar to collect');
    expect(within(udhaar).queryByRole('button', { name: 'Send offer' })).toBeNull();
    fireEvent.click(within(screen.getByTestId('action-unhappy')).getByRole('button', { name: /See feedback/ }));
    expect(open).toHaveBeenCalledWith('feedback');
  });

  it('leaves out an empty no-visits tile, shows the walk-in tip from 30 %', async () => {
    backend({ ...guideSources({}), crmDashboard: async () => dash() });
    const { unmount } = render(<GrowDashboard open={() => {}} campaign={() => {}} guide={() => {}} />);
    await screen.findByTestId('segment-vip');
    expect(screen.queryByTestId('segment-no_visits')).toBeNull();
    expect(screen.queryByText(/of bills have no customer/)).toBeNull();
    unmount();
    backend({ ...guideSources({}), crmDashboard: async () => dash({ walkinShare: 30, segments: [{ segment: 'no_visits', count: 3, spendPaise: 0 }] }) });
    render(<GrowDashboard open={() => {}} campaign={() => {}} guide={() => {}} />);
    await screen.findByTestId('segment-no_visits');
    screen.getByText(/30% of bills have no customer/);
  });

  it('gives every part 0 % of nothing, with an empty bar', async () => {
    expect(shares([0, 0, 0])).toEqual([0, 0, 0]);
    expect(shares([500, 100, 400])).toEqual([50, 10, 40]);
    backend({ ...guideSources({}), crmDashboard: async () => dash({ returningRevenuePaise: 0, newRevenuePaise: 0, walkinRevenuePaise: 0 }) });
    render(<GrowDashboard open={() => {}} campaign={() => {}} guide={() => {}} />);
    expect((await screen.findByTestId('sales-bar')).children).toHaveLength(0);
    expect(screen.getAllByText('0%')).toHaveLength(3);
  });
});

describe('the customer list', () => {
  const list = (group: string, rows: CrmCustomer[], d = dash()) => {
    backend({ crmDashboard: async () => d, crmCustomers: log('crmCustomers', () => rows) });
    return render(<GrowCustomerList group={group} setGroup={() => {}} campaign={() => {}} />);
  };

  it('offers the group a campaign only when it has rows and is not udhaar', async () => {
    list('vip', [row()]);
    await screen.findByRole('button', { name: 'Send offer to this group' });
    cleanup();
    list('udhaar', [row()]);
    await screen.findAllByText('Asha');
    expect(screen.queryByRole('button', { name: 'Send offer to this group' })).toBeNull();
    cleanup();
    list('vip', []);
    await screen.findByText('No customers in this group');
    expect(screen.queryByRole('button', { name: 'Send offer to this group' })).toBeNull();
  });

  it('shows a customer without visits as never and —, and points only with loyalty on', async () => {
    list('', [row({ visits: 0, daysSince: -1, avgBillPaise: 0 }), row({ id: 2, name: 'Ravi', points: 1234 })]);
    const asha = (await screen.findByText('Asha')).closest('tr')!;
    expect(within(asha).getByText('never')).toBeTruthy();
    expect(within(asha).getAllByText('—')).toHaveLength(2);
    expect(screen.queryByText('Points')).toBeNull();
    cleanup();
    list('', [row(), row({ id: 2, name: 'Ravi', points: 1234 })], dash({ loyaltyOn: true }));
    const ravi = (await screen.findByText('Ravi')).closest('tr')!;
    expect(ravi.textContent).toContain('1,234');
    expect(within((await screen.findByText('Asha')).closest('tr')!).getAllByText('—')).toHaveLength(2);
  });

  it('counts the last visit in calendar days: a bill of last night is yesterday, though under 24 hours ago', async () => {
    const now = new Date();
    const lastNight = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 23, 59).getTime();
    const earlier = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 3, 23, 59).getTime();
    list('', [row({ lastVisit: lastNight, daysSince: 0 }), row({ id: 2, name: 'Ravi', lastVisit: earlier, daysSince: 2 })]);
    expect(within((await screen.findByText('Asha')).closest('tr')!).getByText('yesterday')).toBeTruthy();
    expect(within(screen.getByText('Ravi').closest('tr')!).getByText('3 days ago')).toBeTruthy();
  });

  it('asks once, 150 ms after the last key', async () => {
    list('', [row()]);
    await waitFor(() => expect(callsOf('crmCustomers')).toHaveLength(1));
    const box = screen.getByRole('textbox', { name: 'Search by name or mobile' });
    for (const text of ['a', 'as', 'ash', 'asha']) fireEvent.change(box, { target: { value: text } });
    await new Promise((r) => setTimeout(r, 100));
    expect(callsOf('crmCustomers')).toHaveLength(1);
    await waitFor(() => expect(callsOf('crmCustomers')).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 200));
    expect(callsOf('crmCustomers')).toEqual([
      [{ segment: '', search: '', sort: 'spend', limit: 500 }], [{ segment: '', search: 'asha', sort: 'spend', limit: 500 }],
    ]);
  });
});

describe('the hub', () => {
  const hubBackend = () => backend({ ...guideSources({}), crmDashboard: async () => dash(), loyaltySettings: async () => settings, loyaltySummary: async () => null as never });

  it.each([['manager', true, 6], ['cashier', false, 1]])('a %s sees no loyalty switch, the chip, and the tabs its rights allow', async (role, reports, tabs) => {
    as(role, reports);
    hubBackend();
    render(<GrowHub onNavigate={() => {}} />);
    expect(within(screen.getAllByRole('tablist')[0]).getAllByRole('tab')).toHaveLength(tabs);
    expect(screen.getByRole('tab', { name: /Loyalty programme/ }).textContent).toContain('OFF');
    expect(screen.queryByRole('switch')).toBeNull();
    if (!reports) expect(screen.getByRole('tab', { name: /Loyalty programme/ }).getAttribute('aria-selected')).toBe('true');
  });

  it('switches loyalty for the owner with only enabled changed', async () => {
    hubBackend();
    backend({ saveLoyaltySettings: log('save', (s: LoyaltySettings) => s) as never });
    render(<GrowHub onNavigate={() => {}} />);
    fireEvent.click(screen.getByRole('switch', { name: 'Loyalty programme' }));
    await waitFor(() => expect(toasts()).toContain('Loyalty programme switched on'));
    expect(callsOf('save')).toEqual([[{ ...settings, enabled: true }]]);
    expect(screen.getByRole('tab', { name: /Loyalty programme/ }).textContent).toContain('ON');
  });
});

const feedback = (over: Partial<FeedbackList> = {}): FeedbackList => ({ asked: 10, answered: 6, average10: 43, happy: 4, unhappy: 2, open: 1, rows: [], ...over });
const fbRow = { id: 7, customerId: 1, name: 'Asha', phone: '9876500011', billId: 1, rating: 2, comment: 'slow', askedAt: 1, answeredAt: 2, handled: false };

describe('the feedback tab', () => {
  it('shows the banner only when the automation is known to be off', async () => {
    backend({ feedbackList: async () => feedback(), automationsGet: async () => [{ kind: 'feedback', enabled: false }] as never, growSettings: async () => grow });
    const onOpen = vi.fn();
    render(<FeedbackTab onOpenAutomations={onOpen} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Open automations' }));
    expect(onOpen).toHaveBeenCalled();
    cleanup();
    backend({ feedbackList: async () => feedback(), automationsGet: async () => Promise.reject(new Error('refused')), growSettings: async () => grow });
    render(<FeedbackTab onOpenAutomations={onOpen} />);
    await screen.findByText('4.3');
    expect(screen.queryByRole('button', { name: 'Open automations' })).toBeNull();
  });

  it.each([[43, '4.3', 4], [45, '4.5', 5]])('an average10 of %i shows %s with %i stars', (average10, text, stars) => {
    expect(averageOf({ answered: 3, average10 })).toEqual({ text, stars });
  });

  it('shows — and no stars with no answers', () => {
    expect(averageOf({ answered: 0, average10: 0 })).toEqual({ text: '—', stars: null });
  });

  it('reloads by chip, toggles handled and reddens a row set back', async () => {
    let handled = true;
    backend({
      feedbackList: log('list', () => feedback({ rows: [{ ...fbRow, handled }] })),
      feedbackHandled: log('handled', (_id: number, h: boolean) => { handled = h; return null; }) as never,
      automationsGet: async () => [],
      growSettings: async () => Promise.reject(new Error('x')),
    });
    render(<FeedbackTab onOpenAutomations={() => {}} />);
    const item = await screen.findByTestId('feedback-row');
    expect(item.dataset.open).toBe('false');
    // Ten digits: no chat in the list.
    expect(within(item).queryByRole('button', { name: 'Chat' })).toBeNull();
    fireEvent.click(within(item).getByRole('button', { name: 'Handled' }));
    await waitFor(() => expect(screen.getByTestId('feedback-row').dataset.open).toBe('true'));
    expect(callsOf('handled')).toEqual([[7, false]]);
    fireEvent.click(screen.getByRole('button', { name: 'No answer yet' }));
    await waitFor(() => expect(callsOf('list').at(-1)).toEqual(['waiting']));
    expect(screen.getByText('6 / 10')).toBeTruthy();
  });

  it('numbers the chats: the list needs 11 digits, the profile puts 91 before ten', () => {
    expect(longDigits('98765 00011')).toBeNull();
    expect(longDigits('+91 98765 00011')).toBe('919876500011');
    expect(profileChatNumber('98765 00011')).toBe('919876500011');
    expect(profileChatNumber('12345')).toBeNull();
  });
});

describe('the reply settings', () => {
  it('shows blank texts as the standard ones without Save, and saves a change with the link trimmed', async () => {
    backend({ growSettings: async () => grow, growSaveSettings: log('save', (s: GrowSettings) => s) as never });
    render(<ReplySettingsCard />);
    const thanks = await screen.findByLabelText(/^Reply to a 4 or 5 rating/) as HTMLTextAreaElement;
    expect(thanks.value).toMatch(/^Thank you \{name\}!/);
    expect((screen.getByLabelText(/^Reply to a rating of 3 or less/) as HTMLTextAreaElement).value).toMatch(/^Sorry \{name\}/);
    expect(screen.queryByRole('button', { name: 'Save changes' })).toBeNull();
    // Without a link the preview leaves out the line that holds it.
    expect(screen.getByTestId('reply-preview').querySelector('.whitespace-pre-wrap')?.textContent).toBe('Thank you Priya! We are so happy you liked shopping at Sharma Store. 💚');
    fireEvent.change(screen.getByLabelText(/^Google review link/), { target: { value: 'https://g.page/r/x ' } });
    expect((screen.getByLabelText(/^Google review link/) as HTMLInputElement).value).toBe('https://g.page/r/x');
    fireEvent.click(screen.getByRole('button', { name: 'Save changes' }));
    await waitFor(() => expect(toasts()).toContain('Saved'));
    const [sent] = callsOf('save')[0] as [GrowSettings];
    expect(sent.googleReviewLink).toBe('https://g.page/r/x');
    expect(sent.thanksMessage).toMatch(/^Thank you \{name\}!/);
    expect(screen.queryByRole('button', { name: 'Save changes' })).toBeNull();
  });
});

const profile = (over: Partial<CrmProfile> = {}) => ({ referredById: null, referredByName: '', referrals: 0, ...over }) as CrmProfile;

describe('the profile', () => {
  const full = (over: Partial<CrmCustomer>, p: Partial<CrmProfile> = {}) => ({
    customer: row(over), address: '', createdAt: 0, visitGapDays: 0, topItems: [], months: [{ month: '2026-11', spendPaise: 5000, visits: 1 }],
    recentBills: [], loyaltyOn: false, member: false, tier: '', lifetimePoints: 0, referredById: null, referredByName: '', referrals: 0, stamps: null, ...p,
  }) as CrmProfile;

  it('shows no chart and — for a customer without visits, and a chat for a ten-digit phone', async () => {
    const opened: string[] = [];
    backend({ crmProfile: async () => full({ visits: 0, avgBillPaise: 0, daysSince: -1 }), openWhatsApp: async (l: string) => void opened.push(l) });
    render(<CustomerProfilePanel customerId={1} onClose={() => {}} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Chat on WhatsApp' }));
    expect(opened).toEqual(['https://wa.me/919876500011']);
    expect(screen.queryByTestId('months')).toBeNull();
    expect(screen.getByText('never')).toBeTruthy();
    expect(screen.getAllByText('—').length).toBeGreaterThanOrEqual(2);
  });

  it('fills as many stamps as are held and closes on the backdrop, not inside', async () => {
    const onClose = vi.fn();
    backend({ crmProfile: async () => full({}, { stamps: [2, 5] }) });
    render(<CustomerProfilePanel customerId={1} onClose={onClose} />);
    const stamps = await screen.findByTestId('stamps');
    expect([...stamps.querySelectorAll('[data-filled]')].map((e) => e.getAttribute('data-filled'))).toEqual(['true', 'true', 'false', 'false', 'false']);
    fireEvent.mouseDown(stamps);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('draws months against the largest, at least 3 % for any spend', () => {
    expect(monthHeights([0, 1, 200])).toEqual([0, 3, 100]);
    expect(monthHeights([0, 0])).toEqual([0, 0]);
  });
});

describe('the referrer', () => {
  it('asks nothing for one letter and never lists the customer', async () => {
    backend({ crmCustomers: log('search', () => [row({ id: 5, name: 'Asha' }), row({ id: 6, name: 'Ashok' })]) });
    render(<ReferrerSection customerId={5} profile={profile()} onChange={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Add who referred them' }));
    const box = screen.getByRole('textbox');
    fireEvent.change(box, { target: { value: 'a' } });
    await new Promise((r) => setTimeout(r, 250));
    expect(callsOf('search')).toEqual([]);
    fireEvent.change(box, { target: { value: ' as ' } });
    await screen.findByText('Ashok');
    expect(screen.queryByText('Asha')).toBeNull();
    expect(callsOf('search')).toEqual([[{ segment: '', search: 'as', sort: 'name', limit: 6 }]]);
  });

  it('removes with "Removed", and shows a refusal in the core\'s words', async () => {
    const onChange = vi.fn();
    backend({ customerSetReferrer: log('set', () => null) as never });
    const { unmount } = render(<ReferrerSection customerId={5} profile={profile({ referredById: 6, referredByName: 'Ashok' })} onChange={onChange} />);
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(toasts()).toContain('Removed'));
    expect(callsOf('set')).toEqual([[5, null]]);
    expect(onChange).toHaveBeenCalledOnce();
    unmount();
    backend({
      crmCustomers: async () => [row({ id: 6, name: 'Ashok' })],
      customerSetReferrer: async () => Promise.reject({ message: "these two can't have referred each other" }),
    });
    render(<ReferrerSection customerId={5} profile={profile()} onChange={onChange} />);
    fireEvent.click(screen.getByRole('button', { name: 'Add who referred them' }));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: 'Ash' } });
    fireEvent.click(await screen.findByText('Ashok'));
    await waitFor(() => expect(toasts()).toContain("these two can't have referred each other"));
    expect(screen.getByText('Ashok')).toBeTruthy();
    expect(onChange).toHaveBeenCalledOnce();
  });
});

const summary = (over: Partial<LoyaltySummary> = {}): LoyaltySummary => ({
  members: 0, optedOut: 0, pointsOut: 0, liabilityPaise: 0, earned30d: 0, used30d: 0, expiring30d: 0, couponUses30d: 0, couponDiscount30d: 0,
  tiers: [], top: [], ...over,
});
const member = (over: Partial<LoyaltyMember> = {}) => ({
  customerId: 4, name: 'Asha', phone: '9876500011', status: 'in', tier: null, balance: 1200, valuePaise: 120_000, spendPaise: 0, lastActivity: 0,
  expiring: 300, lifetimePoints: 1200, nextTier: null, toNextPaise: 0, ...over,
}) as LoyaltyMember;

describe('the loyalty panels', () => {
  it('leaves out the banner and the tier box when empty, and says no members yet', async () => {
    backend({ loyaltySummary: async () => summary() });
    render(<LoyaltyOverview onOpenMember={() => {}} onTab={() => {}} />);
    await screen.findByText('No members yet');
    expect(screen.queryByTestId('tier-box')).toBeNull();
    expect(screen.queryByText('Remind them')).toBeNull();
    cleanup();
    const onTab = vi.fn();
    backend({ loyaltySummary: async () => summary({ expiring30d: 1500, tiers: [['Gold', 3]] }) });
    render(<LoyaltyOverview onOpenMember={() => {}} onTab={onTab} />);
    fireEvent.click(await screen.findByText('1,500 points expire in the next 30 days.'));
    expect(onTab).toHaveBeenCalledWith('members');
    screen.getByTestId('tier-box');
  });

  it('shows the tier choice only with tiers and tiersOn, and — for no activity', async () => {
    const b = { loyaltyMembers: async () => [member()], loyaltyTiers: async () => [{ id: 1, name: 'Gold' }] as never, loyaltyExpiring: async () => [] };
    backend(b);
    render(<LoyaltyMemberList onOpenMember={() => {}} settings={settings} />);
    await screen.findByText('Asha');
    screen.getByRole('combobox', { name: 'Tier' });
    expect(within(screen.getByText('Asha').closest('tr')!).getByText('—')).toBeTruthy();
    screen.getByText('Spend (180 days)');
    expect(screen.queryByRole('button', { name: /Remind/ })).toBeNull();
    cleanup();
    render(<LoyaltyMemberList onOpenMember={() => {}} settings={{ ...settings, tiersOn: false }} />);
    await screen.findByText('Asha');
    expect(screen.queryByRole('combobox')).toBeNull();
  });

  it('keys each day\'s reminders alike, so a second run counts them as skipped', async () => {
    const at = Date.UTC(2026, 11, 16, 20, 0);
    const sent = expiryReminders(settings, { name: 'Sharma Store' }, [member(), member({ customerId: 5, phone: '' })], at);
    expect(sent.map((m) => m.dedupeKey)).toEqual(['loyalty:expiry:4:2026-12-16']);
    expect(expiryReminders(settings, null, [member()], at + 3_000_000)[0].dedupeKey).toBe('loyalty:expiry:4:2026-12-16');
    const keys = new Set<string>();
    backend({
      loyaltyMembers: async () => [], loyaltyTiers: async () => [], loyaltyExpiring: async () => [member(), member({ customerId: 6, phone: '9876500066' })],
      waStatus: async () => ({ mode: 'linked' }) as never,
      waEnqueue: (async (ms: { dedupeKey: string }[]) => ms.map((m) => {
        const outcome = keys.has(m.dedupeKey) ? 'duplicate' : 'queued';
        keys.add(m.dedupeKey);
        return { id: 1, outcome };
      })) as never,
    });
    render(<LoyaltyMemberList onOpenMember={() => {}} settings={settings} />);
    const button = await screen.findByRole('button', { name: 'Remind 2 about expiring points' });
    fireEvent.click(button);
    await waitFor(() => expect(toasts()).toContain('2 reminders queued, 0 skipped'));
    fireEvent.click(button);
    await waitFor(() => expect(toasts()).toContain('0 reminders queued, 2 skipped'));
  });
});
