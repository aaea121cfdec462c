// The outbox's and the tracker's rules, and the readers of the WhatsApp
// screen's typed numbers, kept apart from the views that draw them.
import type { Translator } from '../core/i18n';
import type { Protection, QueuedMessage, WaSettings, WaStatus } from '../core/contract';
import { shownAt } from '../core/days';
import { typedMobile } from '../core/phone';

export const FILTERS = [
  { value: '', key: 'allModes' },
  { value: 'queued', key: 'waSt_queued' },
  { value: 'sent', key: 'waSt_sent' },
  { value: 'problems', key: 'waSt_problems' },
  { value: 'cancelled', key: 'waSt_cancelled' },
] as const;

export type Tone = 'info' | 'brand' | 'danger' | 'neutral' | 'accent';

export const STATUS_TONE: Record<string, Tone> = {
  queued: 'info', sending: 'info', sent: 'brand', failed: 'danger', skipped: 'neutral', cancelled: 'neutral',
};

export const TONE_CLASS: Record<Tone, string> = {
  info: 'bg-sky-50 text-sky-800',
  brand: 'bg-brand-50 text-brand-800',
  danger: 'bg-danger-50 text-danger-700',
  neutral: 'bg-canvas text-ink-2',
  accent: 'bg-amber-50 text-amber-800',
};

/** Day, short month, hour and minute in the Indian English form; nothing for 0. */
export const waTime = (ms: number): string => (ms > 0 ? shownAt(ms, 'dayMonthTime') : '');

export const waitsForLater = (m: QueuedMessage, now: number) => m.status === 'queued' && m.notBefore > now;

export type RowAction = 'now' | 'retry' | 'cancel';

/**
 * What a row offers. The core refuses to send again a cancelled message with
 * a picture (its picture is gone) or a one-time code, so neither offers it.
 */
export function rowActions(m: QueuedMessage, now: number): RowAction[] {
  const out: RowAction[] = [];
  if (waitsForLater(m, now)) out.push('now');
  const ended = m.status === 'failed' || m.status === 'skipped' || m.status === 'cancelled';
  if (ended && m.kind !== 'otp' && !(m.status === 'cancelled' && m.hasImage)) out.push('retry');
  if (m.status === 'queued') out.push('cancel');
  return out;
}

/** The row's time line, without its error. */
export function rowWhen(t: Translator, m: QueuedMessage, now: number): string {
  if (m.status === 'sent') return t('waSentAt', { at: waTime(m.sentAt) });
  if (waitsForLater(m, now)) return t('waNotBefore', { at: waTime(m.notBefore) });
  return `${t('waQueuedAt')} ${waTime(m.createdAt)}`;
}

export const firstLine = (body: string) => body.split('\n').find((l) => l.trim() !== '')?.trim() ?? '';

export function linkDown(status: WaStatus | null): boolean {
  if (!status) return false;
  return (status.mode === 'linked' || status.mode === 'webjs') && status.link?.status !== 'connected';
}

export interface TrackLine {
  tone: Tone;
  text: string;
  icon: 'sent' | 'failed' | 'cancelled' | 'spin' | 'link' | 'clock';
  sendNow: boolean;
}

/** The tracker's one line for a message, or null while none is known. */
export function trackLine(t: Translator, m: QueuedMessage | null, status: WaStatus | null, now: number): TrackLine | null {
  if (!m) return null;
  const later = waitsForLater(m, now);
  const down = linkDown(status);
  const line = (tone: Tone, icon: TrackLine['icon'], text: string): TrackLine => ({ tone, icon, text, sendNow: later && !down });
  if (m.status === 'sent') return line('brand', 'sent', t('waTrackSent', { at: waTime(m.sentAt) }));
  if (m.status === 'failed' || m.status === 'skipped') return line('danger', 'failed', `${t('waTrackFailed')}: ${m.lastError || m.status}`);
  if (m.status === 'cancelled') return line('neutral', 'cancelled', t('waSt_cancelled'));
  if (m.status === 'sending') return line('info', 'spin', t('waTrackSending'));
  if (down) return line('accent', 'link', t('waTrackNotLinked'));
  if (later) return line('accent', 'clock', t('waTrackWaiting', { at: waTime(m.notBefore) }));
  return line('info', 'spin', t('waTrackNext'));
}

/** The digits typed, read as a whole number; the previous value when there are none. */
export function typedWhole(text: string, previous: number): number {
  const d = text.replace(/\D/g, '');
  return d ? Number(d) : previous;
}

/** "ABCDEFGH" shown as "ABCD-EFGH", however the core spaced it. */
export function pairingShown(code: string): string {
  const c = code.replace(/[^0-9A-Za-z]/g, '');
  return c.length > 4 ? `${c.slice(0, 4)}-${c.slice(4)}` : c;
}

/** The mobile field of the number panel: the shared ten-digit field rule, which never cuts a number. */
export const panelDigits = typedMobile;

export const panelNumberOk = (digits: string) => /^[6-9]\d{9}$/.test(digits);

/** The limits the core sends with in the chosen mode. */
export function protectionOf(s: WaSettings): Protection {
  return s.mode === 'cloud' ? s.cloudLimits : s.mode === 'webjs' ? s.webjs : s.linked;
}

/** When quiet hours let a message queued at `now` go (local time), or null when they do not hold it. */
export function quietUntil(p: Pick<Protection, 'quietFrom' | 'quietTo'>, now: number): number | null {
  if (p.quietFrom === p.quietTo) return null;
  const at = new Date(now);
  const hour = at.getHours();
  const quiet = p.quietFrom < p.quietTo ? hour >= p.quietFrom && hour < p.quietTo : hour >= p.quietFrom || hour < p.quietTo;
  if (!quiet) return null;
  const end = new Date(at.getFullYear(), at.getMonth(), at.getDate(), p.quietTo);
  if (end.getTime() <= now) end.setDate(end.getDate() + 1);
  return end.getTime();
}
