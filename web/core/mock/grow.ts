// The Grow part of the mock: 24 sample customers whose dates move with the
// current time, automations, feedback, campaigns and tips, in the core's records.
import type {
  Automation, AutomationArgs, CampaignDetail, CampaignMessageArgs, CampaignRecipientRow, CampaignStats, CampaignView,
  CrmCustomer, CrmDashboard, CrmFilterArgs, CrmProfile, EnqueueResult, FeedbackList, FeedbackRow, GrowSettings, GrowSettingsArgs,
  NewCampaignArgs, NewMessageArgs, SendResult,
} from '../contract';
import { PLACEHOLDER_QR } from './data';

const DAY = 86_400_000;

type Seg = 'vip' | 'regular' | 'new' | 'occasional' | 'at_risk' | 'lost' | 'no_visits';
const SAMPLE: [name: string, seg: Seg, visits: number, spendRupees: number, daysAgo: number, duePaise: number][] = [
  ['Rohit Kulkarni', 'vip', 42, 68000, 2, 0], ['Sunita Rao', 'vip', 35, 52000, 4, 0], ['Vikram Singh', 'vip', 30, 47000, 6, 120000],
  ['Pooja Nair', 'regular', 14, 14500, 5, 0], ['Arjun Mehta', 'regular', 12, 12800, 9, 0], ['Kavita Das', 'regular', 11, 9900, 3, 45000],
  ['Sameer Khan', 'regular', 10, 8700, 12, 0], ['Neha Gupta', 'new', 1, 650, 3, 0], ['Farhan Ali', 'new', 2, 1400, 6, 0],
  ['Divya Iyer', 'new', 1, 320, 1, 0], ['Manoj Patil', 'occasional', 4, 3100, 25, 0], ['Rekha Sharma', 'occasional', 3, 2600, 40, 0],
  ['Anil Yadav', 'occasional', 5, 4200, 33, 0], ['Geeta Pillai', 'at_risk', 9, 7600, 62, 0], ['Suresh Reddy', 'at_risk', 7, 6100, 75, 30000],
  ['Lata Menon', 'at_risk', 8, 6900, 68, 0], ['Deepak Jain', 'lost', 6, 4800, 140, 0], ['Asha Bhat', 'lost', 4, 2900, 190, 0],
  ['Naveen Gowda', 'lost', 3, 2100, 220, 0], ['Priya Saxena', 'no_visits', 0, 0, -1, 0], ['Karan Malhotra', 'no_visits', 0, 0, -1, 0],
  ['Shabana Qureshi', 'regular', 13, 11200, 7, 0], ['Tarun Bose', 'occasional', 4, 3500, 28, 0], ['Uma Krishnan', 'new', 1, 900, 2, 0],
];

const KINDS = ['birthday', 'win_back', 'welcome', 'feedback', 'stamps', 'referral'] as const;

export function growApi(enqueue: (m: NewMessageArgs[]) => EnqueueResult[], newId: () => number) {
  const referrers = new Map<number, number | null>();
  const automations: Automation[] = KINDS.map((kind) => ({
    kind, enabled: false, days: ({ win_back: 30, welcome: 1, feedback: 2, stamps: 10 } as Record<string, number>)[kind] ?? 0,
    message: '', offer: '', couponCode: '', results: null, sent30: 0, campaignId: 0,
    rewardKind: '', rewardValue: 0, rewardDays: 30, minBillPaise: 0, startedAt: 0,
  }));
  let settings: GrowSettings = {
    googleReviewLink: '', thanksMessage: '', sorryMessage: '', joinEnabled: false, joinWord: 'JOIN', joinMessage: '', joinLoyalty: true,
  };
  const campaigns: { view: CampaignView; recipients: CampaignRecipientRow[] }[] = [];
  const feedback: FeedbackRow[] = [5, 4, 2, 5, 3, 0, 1].map((rating, i) => ({
    id: i + 1, customerId: i + 1, name: SAMPLE[i][0], phone: '', billId: 0, rating,
    comment: rating && rating <= 3 ? 'Billing line was slow' : '',
    askedAt: Date.now() - (i + 1) * DAY, answeredAt: rating ? Date.now() - i * DAY : 0, handled: false,
  }));
  const zeroStats = (): CampaignStats => ({ queued: 0, sent: 0, failed: 0, skipped: 0, cameBack: 0, revenuePaise: 0 });
  const invalid = (message: string) => ({ code: 'invalid', message });
  const customers = (): CrmCustomer[] => {
    const now = Date.now();
    return SAMPLE.map(([name, segment, visits, spend, daysAgo, duePaise], i) => {
      const lastVisit = daysAgo < 0 ? 0 : now - daysAgo * DAY;
      return {
        id: i + 1, name, phone: `98450${String(10000 + i * 37).slice(-5)}`, visits, spendPaise: spend * 100,
        avgBillPaise: visits ? Math.trunc((spend * 100) / visits) : 0,
        firstVisit: visits ? lastVisit - (visits - 1) * 7 * DAY : 0, lastVisit, daysSince: visits ? daysAgo : -1,
        segment, udhaarPaise: duePaise, points: null, birthday: i % 9 === 0 ? '01-01' : '', birthdaySoon: i % 9 === 0,
      };
    });
  };
  return {
    crmDashboard: async (): Promise<CrmDashboard> => {
      const all = customers();
      const active = all.filter((c) => c.visits > 0 && c.daysSince < 91);
      const repeat = active.filter((c) => c.visits > 1).length;
      const of = (seg: Seg) => all.filter((c) => c.segment === seg);
      const order: Seg[] = ['vip', 'regular', 'new', 'occasional', 'at_risk', 'lost', 'no_visits'];
      const sum = (list: CrmCustomer[], f: (c: CrmCustomer) => number) => list.reduce((a, c) => a + f(c), 0);
      const owing = all.filter((c) => c.udhaarPaise > 0);
      const actions = [
        { kind: 'win_back', count: of('at_risk').length, valuePaise: sum(of('at_risk'), (c) => c.avgBillPaise) },
        { kind: 'birthdays', count: all.filter((c) => c.birthdaySoon).length, valuePaise: 0 },
        { kind: 'udhaar', count: owing.length, valuePaise: sum(owing, (c) => c.udhaarPaise) },
        { kind: 'welcome_new', count: of('new').length, valuePaise: 0 },
        { kind: 'lost', count: of('lost').length, valuePaise: sum(of('lost'), (c) => c.avgBillPaise) },
        { kind: 'unhappy', count: feedback.filter((f) => f.rating >= 1 && f.rating <= 3 && !f.handled).length, valuePaise: 0 },
      ].filter((a) => a.count > 0);
      return {
        customers: all.length, active: active.length, new30: of('new').length,
        repeatRate: active.length ? Math.trunc((repeat * 100) / active.length) : 0,
        returningRevenuePaise: 1_845_000, newRevenuePaise: 287_000, walkinRevenuePaise: 932_000, walkinShare: 41,
        segments: order.map((segment) => ({ segment, count: of(segment).length, spendPaise: sum(of(segment), (c) => c.spendPaise) })),
        actions, loyaltyOn: false, members: 0,
      };
    },
    crmCustomers: async (filter: CrmFilterArgs) => {
      const q = String(filter.search ?? '').trim().toLowerCase();
      let rows = customers();
      if (filter.segment === 'birthday') rows = rows.filter((c) => c.birthdaySoon);
      else if (filter.segment === 'udhaar') rows = rows.filter((c) => c.udhaarPaise > 0);
      else if (filter.segment) rows = rows.filter((c) => c.segment === filter.segment);
      if (q) rows = rows.filter((c) => c.name.toLowerCase().includes(q) || c.phone.includes(q));
      const by: Record<string, (a: CrmCustomer, b: CrmCustomer) => number> = {
        recent: (a, b) => b.lastVisit - a.lastVisit, visits: (a, b) => b.visits - a.visits,
        name: (a, b) => (a.name.toLowerCase() < b.name.toLowerCase() ? -1 : a.name.toLowerCase() > b.name.toLowerCase() ? 1 : 0),
        due: (a, b) => b.udhaarPaise - a.udhaarPaise,
      };
      const limit = !filter.limit || filter.limit <= 0 ? 500 : Math.min(filter.limit, 5000);
      return rows.sort(by[filter.sort ?? ''] ?? ((a, b) => b.spendPaise - a.spendPaise)).slice(0, limit);
    },
    crmProfile: async (id: number): Promise<CrmProfile | null> => {
      const c = customers().find((x) => x.id === Number(id));
      if (!c) return null;
      const now = new Date();
      const months = Array.from({ length: 6 }, (_, i) => {
        const d = new Date(now.getFullYear(), now.getMonth() - 5 + i, 1);
        const visits = Math.max(0, Math.round(c.visits / 12) - (i % 2));
        return { month: `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}`, spendPaise: visits * c.avgBillPaise, visits };
      });
      const recentBills = Array.from({ length: Math.min(8, c.visits) }, (_, i) => ({
        id: 100 - i, timestamp: c.lastVisit - i * 7 * DAY, totalPaise: c.avgBillPaise, paymentMode: 'CASH', items: 3,
      }));
      const referredById = referrers.get(c.id) ?? null;
      const referrer = referredById == null ? undefined : customers().find((x) => x.id === referredById);
      return {
        customer: c, address: '', createdAt: c.firstVisit, visitGapDays: c.visits > 1 ? 7 : 0,
        topItems: c.visits ? [{ name: 'Atta 5kg', qty: c.visits, spendPaise: Math.trunc(c.spendPaise / 3) }] : [],
        months, recentBills, loyaltyOn: false, member: false, tier: '', lifetimePoints: 0,
        referredById, referredByName: referrer?.name ?? '',
        referrals: [...referrers.values()].filter((r) => r === c.id).length, stamps: null,
      };
    },
    automationsGet: async () => automations,
    automationSave: async (a: AutomationArgs) => {
      const at = automations.findIndex((x) => x.kind === a.kind);
      if (at < 0) throw invalid(`unknown automation ${a.kind ?? ''}`);
      const old = automations[at];
      const trim = (v: unknown) => String(v ?? '').trim();
      automations[at] = {
        ...old, ...a, kind: old.kind, message: trim(a.message), offer: trim(a.offer), couponCode: trim(a.couponCode),
        startedAt: a.enabled && !old.enabled ? Date.now() : old.startedAt,
      };
      return automations[at];
    },
    automationsDue: async () => [],
    growSettings: async () => ({ ...settings }),
    growSaveSettings: async (s: GrowSettingsArgs) => {
      const link = String(s.googleReviewLink ?? '').trim();
      if (link && !link.startsWith('https://')) throw invalid('the review link starts with https://');
      const word = String(s.joinWord ?? '').replace(/[^\p{L}\p{N}]/gu, '').slice(0, 15).toUpperCase();
      if (s.joinEnabled && word.length < 2) throw invalid('the join word needs 2 letters or more');
      settings = { ...settings, ...s, googleReviewLink: link, joinWord: word || 'JOIN' };
      return { ...settings };
    },
    feedbackList: async (filter: string): Promise<FeedbackList> => {
      const rated = feedback.filter((f) => f.rating > 0);
      const unhappy = (f: FeedbackRow) => f.rating >= 1 && f.rating <= 3;
      const open = (f: FeedbackRow) => unhappy(f) && !f.handled;
      const rows = (filter === 'unhappy' ? feedback.filter(unhappy) : filter === 'waiting' ? feedback.filter((f) => f.rating === 0) : rated)
        .slice()
        .sort((a, b) => Number(open(b)) - Number(open(a)) || Math.max(b.answeredAt, b.askedAt) - Math.max(a.answeredAt, a.askedAt));
      const average10 = rated.length ? Math.round((rated.reduce((x, f) => x + f.rating, 0) * 10) / rated.length) : 0;
      return {
        asked: feedback.length, answered: rated.length, average10, happy: rated.filter((f) => f.rating >= 4).length,
        unhappy: feedback.filter(unhappy).length, open: feedback.filter(open).length, rows,
      };
    },
    feedbackHandled: async (id: number, handled: boolean) => {
      const f = feedback.find((x) => x.id === Number(id));
      if (f) f.handled = handled === true;
      return null;
    },
    customerSetReferrer: async (id: number, referrer?: number | null) => {
      if (referrer != null && Number(referrer) === Number(id)) throw invalid("a customer can't refer themselves");
      referrers.set(Number(id), referrer == null ? null : Number(referrer));
      return null;
    },
    growQr: async (link: string) => {
      if (!link.startsWith('https://wa.me/') || link.length > 300) throw invalid('not a WhatsApp link');
      return PLACEHOLDER_QR;
    },
    businessTips: async () => [
      { kind: 'stockout', itemId: 3, customerId: null, data: { name: 'Mango Drink', daysLeft: 2, perDay: 3.5, reorder: 40, unit: 'Pcs' } },
      { kind: 'udhaar', itemId: null, customerId: 2, data: { name: 'Sunita Devi', duePaise: 165000, days: 34, phone: '9876501234' } },
      {
        kind: 'slow', itemId: 7, customerId: null,
        data: { name: 'Instant Coffee', days: 45, pct: 10, stuckPaise: 240000, neverSold: false, discounted: false, supplier: '' },
      },
      { kind: 'peak', itemId: null, customerId: null, data: { from: 18, to: 21, sharePct: 38, top: ['Milk', 'Bread'] } },
      { kind: 'combo', itemId: null, customerId: null, data: { a: 'Tea Leaves', b: 'Glucose Biscuits', bills: 14 } },
    ],
    savePoster: async () => 'Documents\\TavrelonPosters (preview: not saved)',
    applyTipDiscount: async () => null,
    campaignSend: async (campaign: NewCampaignArgs, messages: CampaignMessageArgs[]): Promise<SendResult> => {
      const kind = campaign.kind || 'campaign';
      if (!messages.length) throw invalid('no customers to send to');
      if (kind === 'campaign' && !String(campaign.name ?? '').trim()) throw invalid('give the campaign a name');
      const id = newId();
      const list = messages.map((m) => ({ ...m, kind: 'loyalty', refId: id, dedupeKey: m.dedupeKey || `campaign:${id}` }));
      const outcomes = enqueue(list);
      const count = (o: string) => outcomes.filter((x) => x.outcome === o).length;
      const now = Date.now();
      const days = Number(campaign.windowDays) || 0;
      const view: CampaignView = {
        id, kind, name: String(campaign.name ?? '').trim(), audience: campaign.audience ?? '', message: campaign.message ?? '',
        offer: campaign.offer ?? '', couponCode: campaign.couponCode ?? '', windowDays: days > 0 ? Math.min(days, 90) : 14,
        createdAt: now, results: { ...zeroStats(), queued: count('queued'), skipped: outcomes.length - count('queued') },
      };
      const recipients = messages.map((m, i): CampaignRecipientRow => ({
        customerId: m.customerId, name: SAMPLE[m.customerId - 1]?.[0] ?? '', phone: m.phone, outcome: outcomes[i].outcome,
        status: outcomes[i].outcome === 'queued' ? 'queued' : '', sentAt: now, cameBackAt: 0, spendPaise: 0,
      })).reverse();
      campaigns.unshift({ view, recipients });
      return {
        campaignId: id, queued: count('queued'), duplicate: count('duplicate'), optedOut: count('opted_out'),
        notCustomer: count('not_customer'), invalid: count('invalid'),
      };
    },
    campaignList: async (): Promise<CampaignView[]> => {
      if (campaigns.length === 0) {
        const view: CampaignView = {
          id: newId(), kind: 'campaign', name: 'Diwali offer', audience: '', message: '', offer: '', couponCode: '', windowDays: 14,
          createdAt: Date.now() - 10 * DAY, results: zeroStats(),
        };
        campaigns.push({ view, recipients: [] });
      }
      return campaigns.filter((c) => c.view.kind === 'campaign').map((c) => c.view);
    },
    campaignDetail: async (id: number): Promise<CampaignDetail | null> => {
      const c = campaigns.find((x) => x.view.id === Number(id));
      return c ? { campaign: c.view, recipients: c.recipients } : null;
    },
  };
}
