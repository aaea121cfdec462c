// The mock's WhatsApp queue: the core's records and rules in short. In the
// Cloud API mode (or with a connected link) each status poll "sends" the
// next queued message, so the outbox and the header chip move.
import type {
  EnqueueResult, LinkState, NewMessageArgs, Protection, QueuedMessage, TemplateArgs, WaSettings, WaSettingsArgs, WaStatus,
} from '../contract';
import { startOfDay } from '../days';

const DAY = 86_400_000;
const KINDS = ['bill', 'receipt', 'invoice', 'reminder', 'loyalty', 'poster', 'custom', 'test', 'otp'];
const HIDDEN_CODE = 'One-time code for redeeming points (hidden)';
const MASK = '\u2022\u2022\u2022\u2022';

const LINKED: Protection = {
  dailyLimit: 40, warmup: true, minGapSecs: 20, maxGapSecs: 50, perMinute: 3, perCustomerDaily: 3, quietFrom: 21,
  quietTo: 9, knownCustomersOnly: true, stopFooter: true, pauseAfterFailures: 5,
};
const CLOUD: Protection = {
  dailyLimit: 250, warmup: false, minGapSecs: 2, maxGapSecs: 4, perMinute: 30, perCustomerDaily: 5, quietFrom: 22,
  quietTo: 8, knownCustomersOnly: true, stopFooter: false, pauseAfterFailures: 10,
};
const NO_TEMPLATE = { name: '', lang: '', imageHeader: false };
export const NO_LINK: LinkState = { status: '', qrSvg: '', pairingCode: '', me: '', detail: '' };

export function defaultWaSettings(): WaSettings {
  return {
    mode: 'off', autoBills: false, autoReceipts: false, linked: { ...LINKED }, webjs: { ...LINKED }, cloudLimits: { ...CLOUD },
    cloud: {
      phoneNumberId: '', businessAccountId: '', accessToken: '', apiVersion: 'v21.0', bill: { ...NO_TEMPLATE },
      receipt: { ...NO_TEMPLATE }, reminder: { ...NO_TEMPLATE }, loyalty: { ...NO_TEMPLATE }, otp: { ...NO_TEMPLATE },
    },
    linkedSince: 0, paused: false, pauseReason: '', autoReminders: false, remindEveryDays: 7, remindMinDuePaise: 10000,
  };
}

export type WaIn = NewMessageArgs;

/** The record the core reads: an absent key takes its default, a `Protection` key the linked one. */
function readSettings(s: WaSettingsArgs): WaSettings {
  const d = defaultWaSettings();
  const t = (x: TemplateArgs | undefined) => ({ ...NO_TEMPLATE, ...x });
  const c = s.cloud;
  return {
    ...d, ...s,
    linked: { ...LINKED, ...s.linked }, webjs: { ...LINKED, ...s.webjs },
    cloudLimits: s.cloudLimits ? { ...LINKED, ...s.cloudLimits } : d.cloudLimits,
    cloud: c
      ? { ...d.cloud, ...c, bill: t(c.bill), receipt: t(c.receipt), reminder: t(c.reminder), loyalty: t(c.loyalty), otp: t(c.otp) }
      : d.cloud,
  };
}

type Row = QueuedMessage & { dedupeKey: string };

type Refuse = (message: string) => never;

export function waMock(refuse: Refuse, newId: () => number, customerName: (id: number | null | undefined) => string) {
  let wa = defaultWaSettings();
  const queue: Row[] = [];
  const optedOut = new Set<string>();
  const link: { state: LinkState } = { state: { ...NO_LINK } };

  const protection = () => (wa.mode === 'cloud' ? wa.cloudLimits : wa.mode === 'webjs' ? wa.webjs : wa.linked);
  const channel = () => (wa.mode === 'cloud' ? 'cloud' : 'linked');
  const masked = (s: WaSettings): WaSettings => {
    const t = s.cloud.accessToken;
    return { ...s, cloud: { ...s.cloud, accessToken: t ? MASK + [...t].slice(-4).join('') : '' } };
  };
  const shown = ({ dedupeKey: _k, ...m }: Row): QueuedMessage => (m.kind === 'otp' ? { ...m, body: HIDDEN_CODE } : m);

  const outcome = (m: WaIn, phone: string): EnqueueResult['outcome'] => {
    if (phone.length < 8 || phone.length > 15 || phone.startsWith('0')) return 'invalid';
    if (!KINDS.includes(m.kind ?? '')) return 'invalid';
    if (!(m.body ?? '').trim() && !m.image) return 'invalid';
    if (m.kind !== 'otp' && m.kind !== 'test' && optedOut.has(phone)) return 'opted_out';
    const live = ['queued', 'sending', 'sent'];
    if (m.dedupeKey && queue.some((q) => q.dedupeKey === m.dedupeKey && q.phone === phone && live.includes(q.status))) {
      return 'duplicate';
    }
    return 'queued';
  };

  const enqueue = (messages: WaIn[]): EnqueueResult[] => {
    if (wa.mode === 'off') refuse('automatic WhatsApp is off (Settings → WhatsApp)');
    return messages.map((m) => {
      const phone = String(m.phone ?? '').replace(/\D/g, '');
      const result = outcome(m, phone);
      if (result !== 'queued') return { id: 0, outcome: result };
      const id = newId();
      queue.push({
        id, channel: channel(), phone, customerName: customerName(m.customerId), kind: m.kind!, body: (m.body ?? '').trim(),
        hasImage: !!m.image, status: 'queued', attempts: 0, lastError: '', notBefore: 0, createdAt: Date.now(), sentAt: 0,
        urgent: m.kind === 'otp' || !!m.urgent, dedupeKey: m.dedupeKey ?? '',
      });
      return { id, outcome: 'queued' };
    });
  };

  const row = (id: unknown) => queue.find((m) => m.id === Number(id));

  const methods = {
    waSettings: async () => masked(wa),
    waSaveSettings: async (sent: WaSettingsArgs) => {
      const s = readSettings(sent ?? {});
      if (!['off', 'linked', 'webjs', 'cloud'].includes(s.mode)) refuse('unknown WhatsApp mode');
      let token = s.cloud.accessToken.startsWith(MASK) || (!s.cloud.accessToken && s.mode === 'cloud')
        ? wa.cloud.accessToken : s.cloud.accessToken;
      token = token.trim();
      const phoneNumberId = s.cloud.phoneNumberId.replace(/\D/g, '');
      if (s.mode === 'cloud' && (!phoneNumberId || !token)) {
        refuse('enter the phone number ID and access token from WhatsApp Manager');
      }
      const apiVersion = /^v\d+(\.\d+)?$/.test(s.cloud.apiVersion) ? s.cloud.apiVersion : 'v21.0';
      wa = {
        ...s, linkedSince: wa.linkedSince,
        cloud: { ...s.cloud, accessToken: token, phoneNumberId, businessAccountId: s.cloud.businessAccountId.replace(/\D/g, ''), apiVersion },
      };
      return masked(wa);
    },
    waEnqueue: async (messages: WaIn[]) => enqueue(messages ?? []),
    waQueue: async (status: string, limit: number) => {
      const wanted = (m: Row) =>
        !status || m.status === status || (status === 'queued' && m.status === 'sending') ||
        (status === 'problems' && (m.status === 'failed' || m.status === 'skipped'));
      const n = Math.min(1000, Math.max(1, Number(limit) || 1));
      return queue.filter(wanted).reverse().slice(0, n).map(shown);
    },
    waMessage: async (id: number) => {
      const m = row(id);
      return m ? shown(m) : null;
    },
    waQueueAction: async (id: number, action: string) => {
      if (!['retry', 'cancel', 'now'].includes(action)) refuse('unknown action');
      const m = row(id);
      const fits = m && (action === 'retry'
        ? ['failed', 'skipped', 'cancelled'].includes(m.status) && m.kind !== 'otp' && !(m.status === 'cancelled' && m.hasImage)
        : m.status === 'queued');
      if (!m || !fits) return refuse("this message can't be changed now");
      if (action === 'retry') Object.assign(m, { status: 'queued', notBefore: 0, lastError: '' });
      else if (action === 'cancel') Object.assign(m, { status: 'cancelled', lastError: '' });
      else Object.assign(m, { urgent: true, notBefore: 0 });
      return null;
    },
    waOptout: async (phone: string, out: boolean) => {
      const digits = String(phone).replace(/\D/g, '');
      if (out) {
        optedOut.add(digits);
        for (const m of queue) {
          if (m.phone === digits && m.status === 'queued' && m.kind !== 'test') {
            Object.assign(m, { status: 'skipped', lastError: 'customer asked not to get messages' });
          }
        }
      } else {
        optedOut.delete(digits);
      }
      return null;
    },
    waPause: async (paused: boolean) => {
      wa = { ...wa, paused: paused === true, pauseReason: paused === true ? 'Paused by the shop' : '' };
      return null;
    },
    waStatus: async (): Promise<WaStatus> => {
      const now = Date.now();
      const sending = !wa.paused && (wa.mode === 'cloud' || (wa.mode !== 'off' && link.state.status === 'connected'));
      const next = queue
        .filter((m) => m.status === 'queued' && m.channel === channel())
        .sort((a, b) => Number(b.urgent) - Number(a.urgent))[0];
      if (sending && next) Object.assign(next, { status: 'sent', sentAt: now, attempts: next.attempts + 1 });
      const p = protection();
      const days = Math.max(0, Math.floor((now - wa.linkedSince) / DAY));
      const limitToday = p.warmup && wa.linkedSince > 0 ? Math.min(p.dailyLimit, 10 + 5 * days) : p.dailyLimit;
      const today = startOfDay(now);
      const queued = queue.filter((m) => m.status === 'queued');
      return {
        mode: wa.mode, paused: wa.paused, pauseReason: wa.pauseReason, link: { ...link.state },
        stats: {
          queued: queued.length,
          failed: queue.filter((m) => m.status === 'failed' && m.createdAt >= today - 7 * DAY).length,
          sentToday: queue.filter((m) => m.status === 'sent' && m.channel === channel() && m.sentAt >= today).length,
          dailyLimit: limitToday,
          nextAt: queued.length ? Math.min(...queued.map((m) => m.notBefore)) : 0,
        },
        limitToday,
      };
    },
  };
  return { enqueue, link, methods };
}
