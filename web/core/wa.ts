// The WhatsApp status store read by the header chip, and the one client that
// every screen sends a customer's message through: with automatic sending off
// it opens the click-to-chat link for the person at the counter to send;
// otherwise it hands the message to the core's queue.
import { create } from 'zustand';
import { api, inShell, isNotAvailable } from './api';
import type { Translator } from './i18n';
import type { WaStatus } from './records';
import { openChatLink } from './lasting';
import { listen } from './shell';

export type { WaStatus } from './records';

interface WaState {
  status: WaStatus | null;
  /** This build has no WhatsApp sending: the chip stays away and stops asking. */
  missing: boolean;
  refresh: () => Promise<void>;
}

// Reads can cross on their way back: only the answer to the latest stands,
// so an older read that lands late never puts back a state already changed.
let reads = 0;

export const useWaStatus = create<WaState>((set) => ({
  status: null,
  missing: false,
  refresh: async () => {
    const read = ++reads;
    try {
      const status = (await api.waStatus()) as WaStatus;
      if (read === reads) set({ status });
    } catch (e) {
      if (read === reads) set({ status: null, missing: isNotAvailable(e) });
    }
  },
}));

const FOLLOW_EVERY_MS = 15_000;

/**
 * Keeps the status current for as long as it is followed: read again on the
 * core's word of a change and every little while. The first read waits until
 * the page listens, so a change made before it is read and one made after it
 * is heard. Answers the stop.
 */
export function followWaStatus(): () => void {
  const { refresh } = useWaStatus.getState();
  let stopped = false;
  const tick = () =>
    void refresh().then(() => {
      // A build without WhatsApp sending answers "not available" once: no asking again then.
      if (useWaStatus.getState().missing) clearInterval(id);
    });
  const id = setInterval(tick, FOLLOW_EVERY_MS);
  const stops = inShell
    ? ['wa-queue', 'wa-link'].map((ev) => listen(ev, () => void refresh()).catch(() => () => {}))
    : [];
  void Promise.all(stops).then(() => {
    if (!stopped) tick();
  });
  return () => {
    stopped = true;
    clearInterval(id);
    stops.forEach((p) => void p.then((stop) => stop()));
  };
}

/** What a screen hands to the client; only the phone's digits count. */
export interface OutgoingMessage {
  phone: string;
  kind: string;
  body: string;
  customerId?: number;
  refId?: number;
  templateParams?: string[];
  dedupeKey?: string;
  /** Called only when the message is queued; yields a PNG or JPEG data URL. */
  image?: () => Promise<string> | string;
  urgent?: boolean;
}

export type WaResult = 'queued' | 'duplicate' | 'opted_out' | 'not_customer' | 'invalid' | 'opened' | 'no_phone';

const RESULTS: readonly WaResult[] = ['opened', 'queued', 'duplicate', 'opted_out', 'not_customer', 'invalid', 'no_phone'];

export type WaCounts = Record<WaResult, number>;

/** The counts per result word, and each message's own result in the order given. */
export interface QueueManyAnswer extends WaCounts {
  outcomes: WaResult[];
}

const digitsOf = (phone: string) => String(phone ?? '').replace(/\D/g, '');
const longNumber = (d: string) => d.length >= 11 && d.length <= 15 && !d.startsWith('0');

/** WhatsApp's click-to-chat link with the text ready, or null when the phone makes none. */
export function waChatLink(phone: string, text: string): string | null {
  const d = digitsOf(phone);
  const number = d.length === 10 ? `91${d}` : longNumber(d) ? d : null;
  return number ? `https://wa.me/${number}?text=${encodeURIComponent(text)}` : null;
}

/** The number as the queue keeps it, or null; stricter than the chat link about 10-digit numbers. */
export function waQueuePhone(phone: string): string | null {
  const d = digitsOf(phone);
  if (/^[6-9]\d{9}$/.test(d)) return `91${d}`;
  return longNumber(d) ? d : null;
}

interface NewMessage {
  phone: string;
  kind: string;
  body: string;
  customerId: number | null;
  refId: number | null;
  templateParams: string[];
  dedupeKey: string;
  image: string;
  urgent: boolean;
}

function newMessage(m: OutgoingMessage, phone: string, image: string, urgent: boolean): NewMessage {
  return {
    phone, kind: m.kind, body: m.body, customerId: m.customerId ?? null, refId: m.refId ?? null,
    templateParams: m.templateParams ?? [], dedupeKey: m.dedupeKey ?? '', image, urgent,
  };
}

async function pictureOf(m: OutgoingMessage): Promise<string> {
  if (!m.image) return '';
  try {
    return (await m.image()) || '';
  } catch {
    return '';
  }
}

async function currentMode(): Promise<string> {
  const stored = useWaStatus.getState().status;
  if (stored) return stored.mode;
  try {
    return ((await api.waStatus()) as WaStatus | null)?.mode ?? 'off';
  } catch {
    return 'off';
  }
}

type Enqueued = { id?: number; outcome?: string }[];

const enqueue = (messages: NewMessage[]) => (api.waEnqueue as (m: NewMessage[]) => Promise<unknown>)(messages) as Promise<Enqueued | null>;

const resultWord = (outcome: unknown): WaResult =>
  RESULTS.includes(outcome as WaResult) && outcome !== 'opened' && outcome !== 'no_phone' ? (outcome as WaResult) : 'invalid';

/** Sends one message by the shop's way; answers the result word and the queued message's id (0 when none). */
export async function sendOrQueueDetailed(m: OutgoingMessage, openChat = false): Promise<{ result: WaResult; id: number }> {
  const mode = await currentMode();
  if (mode === 'off' || openChat) {
    const link = waChatLink(m.phone, m.body);
    if (!link) return { result: 'no_phone', id: 0 };
    await openChatLink(link);
    return { result: 'opened', id: 0 };
  }
  const phone = waQueuePhone(m.phone);
  if (!phone) return { result: 'no_phone', id: 0 };
  const answer = await enqueue([newMessage(m, phone, await pictureOf(m), m.urgent ?? false)]);
  void useWaStatus.getState().refresh();
  const first = answer?.[0];
  return first ? { result: resultWord(first.outcome), id: Number(first.id) || 0 } : { result: 'invalid', id: 0 };
}

export async function sendOrQueue(m: OutgoingMessage, openChat = false): Promise<WaResult> {
  return (await sendOrQueueDetailed(m, openChat)).result;
}

/** Queues a list in one call, never opening links; a failure of the call reaches the caller. */
export async function queueMany(messages: OutgoingMessage[]): Promise<QueueManyAnswer> {
  const answer: QueueManyAnswer = { opened: 0, queued: 0, duplicate: 0, opted_out: 0, not_customer: 0, invalid: 0, no_phone: 0, outcomes: [] };
  const sendable: number[] = [];
  const out: NewMessage[] = [];
  messages.forEach((m, i) => {
    const phone = waQueuePhone(m.phone);
    answer.outcomes[i] = 'no_phone';
    if (!phone) return;
    sendable.push(i);
    out.push(newMessage(m, phone, '', false));
  });
  try {
    if (out.length) {
      const results = (await enqueue(out)) ?? [];
      // A message the core answered nothing for was not queued.
      sendable.forEach((at, k) => {
        answer.outcomes[at] = resultWord(results[k]?.outcome);
      });
    }
  } finally {
    void useWaStatus.getState().refresh();
  }
  for (const r of answer.outcomes) answer[r] += 1;
  return answer;
}

const OUTCOME_KEYS: Partial<Record<WaResult, string>> = {
  queued: 'waQueuedToast',
  duplicate: 'waDuplicateToast',
  opted_out: 'waOptedOutToast',
  not_customer: 'waNotCustomerToast',
  no_phone: 'waNoPhoneToast',
  invalid: 'waInvalidToast',
};

/** The notice for a result word, or null ("opened" has none). */
export function waOutcomeText(t: Translator, result: string): string | null {
  const key = OUTCOME_KEYS[result as WaResult];
  return key ? t(key) : null;
}

export function isWaProblem(result: string): boolean {
  return result !== 'queued' && result !== 'opened';
}
