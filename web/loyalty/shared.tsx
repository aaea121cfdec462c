// What the loyalty pieces share: the notices, the customer's card as a
// hook, and the one-time code step of a redemption and of a reward.
import { useEffect, useRef, useState } from 'react';
import { api, errorText } from '../core/api';
import type { CustomerLoyalty, OtpChallenge } from '../core/contract';
import { t as translate, useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { Button, cx } from '../core/ui';
import { waOutcomeText, type WaResult } from '../core/wa';

export const notify = (text: string, tone: 'ok' | 'error' = 'ok') => useToasts.getState().show(text, tone);
export const showError = (e: unknown) => notify(errorText(e), 'error');

/** The notice of a message's result, when it has one. */
export function sayOutcome(result: WaResult): void {
  const text = waOutcomeText(translate, result);
  if (text) notify(text, result === 'queued' ? 'ok' : 'error');
}

/** One step at a time: a step asked for while one runs is dropped, a failure shows its notice. */
export function useBusy(): [boolean, (step: () => Promise<void>) => Promise<void>] {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const run = async (step: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await step();
    } catch (e) {
      showError(e);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return [busy, run];
}
const RESEND_MS = 30_000;

/** The customer's card, read again when `key` changes; an answer for an earlier customer is dropped. */
export function useCustomerCard(customerId: number | null, key: unknown): CustomerLoyalty | null {
  const [card, setCard] = useState<CustomerLoyalty | null>(null);
  const seq = useRef(0);
  useEffect(() => {
    const n = ++seq.current;
    setCard(null);
    if (customerId == null) return;
    api.customerLoyalty(customerId).then((c) => n === seq.current && setCard(c), () => n === seq.current && setCard(null));
  }, [customerId, key]);
  return card;
}

/** The code step: the sent code's ways, the code box and the resend countdown. */
export function OtpStep({ challenge, sentAt, code, onCode, onResend, onEnter, busy }: {
  challenge: OtpChallenge; sentAt: number; code: string; onCode: (c: string) => void; onResend: () => void; onEnter: () => void; busy: boolean;
}) {
  const t = useT();
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(id);
  }, []);
  const left = Math.ceil((sentAt + RESEND_MS - now) / 1000);
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => box.current?.focus(), [challenge.challengeId]);
  return (
    <div className="flex flex-col gap-2 rounded-xl border border-line p-3">
      <div className="text-sm font-semibold">{t('loyOtpSentTo', { phone: challenge.phone })}</div>
      {challenge.ways.map((w) => (
        <div key={w.way} className={cx('text-sm', w.ok ? 'text-brand-700' : 'text-danger-600')}>
          {w.ok ? `✓ ${t(`loyOtpWay_${w.way}`)}` : `✕ ${t('loyOtpWayFailed', { why: w.detail })}`}
        </div>
      ))}
      <label className="flex flex-col gap-1 text-sm font-semibold text-ink-2">{t('loyOtpEnter')}
        <input ref={box} value={code} inputMode="numeric" autoComplete="one-time-code" maxLength={6}
          onChange={(e) => onCode(e.target.value.replace(/\D/g, '').slice(0, 6))}
          onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); onEnter(); } }}
          className="h-11 px-3 rounded-xl border border-line-strong text-lg tracking-widest outline-none focus:border-brand-600" />
      </label>
      <Button size="sm" className="self-start" disabled={left > 0 || busy} onClick={onResend}>
        {left > 0 ? t('loyOtpResendIn', { s: left }) : t('loyOtpResend')}
      </Button>
    </div>
  );
}
