// The WhatsApp messages the front end sends by itself: udhaar reminders and
// the growth automations. The core only answers who is due and queues what it
// is given; the dedupe keys make each message go once per period however
// often this runs. Both jobs are silent: a failure waits for the next cycle.
import { useEffect } from 'react';
import { api, inShell } from './api';
import type { AutomationDue, KhataRow } from './contract';
import { t as currentT, type Translator } from './i18n';
import type { ShopProfile } from './records';
import { groupFunction, type MessageRecipient } from './registry';
import { permsOf, useSession } from './session';
import { useShop } from './shop';
import { queueMany } from './wa';

const DAY_MS = 86_400_000;
export const FIRST_RUN_MS = 20_000;
export const CYCLE_MS = 1_800_000;

const perms = () => permsOf(useSession.getState().info);

/** The rows that owe at least the smallest sum, have a phone, and were not reminded within the last `everyDays`. */
export function reminderCandidates(rows: readonly KhataRow[], minDuePaise: number, everyDays: number, now: number): KhataRow[] {
  return rows.filter((r) => r.balancePaise > 0 && r.balancePaise >= minDuePaise && r.phone !== ''
    && (!r.remindedAt || now - r.remindedAt >= everyDays * DAY_MS));
}

let remindersRunning = false;
let automationsRunning = false;

/** Queues the due reminders; answers how many were queued. */
export async function runAutoReminders(t: Translator, shop: ShopProfile): Promise<number> {
  if (remindersRunning) return 0;
  remindersRunning = true;
  try {
    const build = groupFunction('reminderMessage');
    // The core gives the khata book only with the udhaar right.
    if (!build || !perms().udhaar) return 0;
    const s = await api.waSettings();
    if (!s.autoReminders || s.mode === 'off' || s.paused) return 0;
    const now = Date.now();
    const book = await api.khataBook({ query: '', filter: 'DUE', sort: 'amount' });
    const due = reminderCandidates(book.rows, s.remindMinDuePaise, s.remindEveryDays, now);
    if (!due.length) return 0;
    const period = Math.floor(now / (s.remindEveryDays * DAY_MS));
    const answer = await queueMany(due.map((r) => ({
      ...build(t, shop, r.id, r.name, r.phone, r.balancePaise, now), dedupeKey: `reminder-auto:${r.id}:${period}`,
    })));
    // Only a queued reminder counts: a refused one is tried again next cycle.
    await Promise.all(due.filter((_, i) => answer.outcomes[i] === 'queued')
      .map((r) => api.markReminded(r.id).catch(() => {})));
    return answer.queued;
  } catch {
    return 0;
  } finally {
    remindersRunning = false;
  }
}

type DueCustomer = MessageRecipient & { lastVisit?: number };

/** The key that lets one automation's message go once per customer and period of its kind. */
export function automationDedupeKey(kind: string, c: DueCustomer, now: number): string {
  const part = kind === 'birthday' ? String(new Date(now).getFullYear())
    : kind === 'win_back' ? String(Math.trunc(c.lastVisit ?? 0))
      : kind === 'welcome' ? '1'
        : String(c.refId ?? 0);
  return `auto:${kind}:${c.id}:${part}`;
}

/** Sends the messages of every due automation; answers how many were queued. */
export async function runAutomations(t: Translator, shop: ShopProfile): Promise<number> {
  if (automationsRunning) return 0;
  automationsRunning = true;
  try {
    const build = groupFunction('buildCampaignMessages');
    const reward = groupFunction('rewardText');
    // The core answers the automations only with the reports right.
    if (!build || !reward || !perms().reports) return 0;
    const s = await api.waSettings();
    if (s.mode === 'off' || s.paused) return 0;
    const due: AutomationDue[] = await api.automationsDue();
    const now = Date.now();
    let total = 0;
    for (const entry of due) {
      const a = entry.automation;
      const template = a.message.trim() || t(`autoText_${a.kind}`);
      const customers = entry.customers as unknown as DueCustomer[];
      const { messages } = build(shop, customers, template, {
        offer: a.offer,
        code: a.kind === 'stamps' || a.kind === 'referral' ? '{code}' : a.couponCode,
        expiry: '',
        reward: reward(a),
        visits: a.kind === 'stamps' ? a.days : undefined,
      }, (c) => automationDedupeKey(a.kind, c as DueCustomer, now));
      if (!messages.length) continue;
      try {
        const sent = await api.campaignSend({
          kind: a.kind, name: a.kind, audience: '', message: template, offer: a.offer, couponCode: a.couponCode, windowDays: 14,
        }, messages);
        total += sent.queued;
      } catch {
        // One automation the core refuses ("set the reward first") holds back none of the others.
      }
    }
    return total;
  } catch {
    return 0;
  } finally {
    automationsRunning = false;
  }
}

/** One cycle: the reminders, then, however they ended, the automations. */
export async function runCycle(): Promise<void> {
  const shop = useShop.getState().shop;
  if (!shop?.name) return;
  await runAutoReminders(currentT, shop);
  await runAutomations(currentT, shop);
}

/**
 * The schedule, inside the shell with a named shop: a first cycle 20 s after
 * it is set up, then every 30 minutes; a new shop profile starts it afresh.
 */
export function useRunnerSchedule(): void {
  const shop = useShop((s) => s.shop);
  const ready = inShell && !!shop?.name;
  useEffect(() => {
    if (!ready) return;
    let every: ReturnType<typeof setInterval> | undefined;
    const first = setTimeout(() => {
      void runCycle();
      every = setInterval(() => void runCycle(), CYCLE_MS);
    }, FIRST_RUN_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [ready, shop]);
}
