// The programme's settings form, which saves each change at once, and the
// editor of the WhatsApp message wording with its live preview.
import { Fragment, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { api, errorText } from '../core/api';
import type { LoyaltyMember, LoyaltySettings, Messages, OtpInfo } from '../core/contract';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { Button, cx } from '../core/ui';
import { parseWholeNumber } from '../catalog/values';
import { Field, Switch, TextInput } from '../setup/controls';
import {
  KIND_PLACEHOLDERS, MESSAGE_KINDS, composeMessage, dateShort, messageText, messageVars, rupeesShort, standardText,
  useLoyaltySettings, type MessageKind,
} from './messages';
import { SectionHead } from './parts';

const DAY_MS = 86_400_000;
const showError = (e: unknown) => useToasts.getState().show(errorText(e), 'error');

/** The settings as stored: the core's checks and defaults applied. */
export function LoyaltySettingsForm({ full = false }: { full?: boolean }) {
  const t = useT();
  const [s, setS] = useState<LoyaltySettings | null>(null);
  const [otp, setOtp] = useState<OtpInfo | null>(null);
  useEffect(() => {
    api.loyaltySettings().then(setS, () => setS(null));
  }, []);
  useEffect(() => {
    if (!s) return;
    setOtp(null);
    api.loyaltyOtpInfo().then(setOtp, () => setOtp(null));
  }, [s]);
  if (!s) return null;
  const save = async (change: Partial<LoyaltySettings>): Promise<boolean> => {
    try {
      const stored = await api.saveLoyaltySettings({ ...s, ...change });
      setS(stored);
      useLoyaltySettings.getState().set(stored);
      return true;
    } catch (e) {
      showError(e);
      return false;
    }
  };
  const whole = (key: keyof LoyaltySettings, label: string, lo: number, hi: number, hint?: string, empty = 0) => (
    <WholeField label={label} hint={hint} value={s[key] as number} lo={lo} hi={hi} empty={empty}
      onSave={(n) => save({ [key]: n } as Partial<LoyaltySettings>)} />
  );
  const pct = (s.pointValuePaise / (s.rupeesPerPoint * 100)) * 100;
  return (
    <div className="flex flex-col gap-5" data-testid="loyalty-settings">
      <Switch label={t('loyaltyOn')} hint={t('loyaltyHint')} checked={s.enabled} onChange={(on) => void save({ enabled: on })} />
      {s.enabled && (
        <>
          <Section title={t('loyEarning')}>
            {whole('rupeesPerPoint', t('loyaltyPerPoint'), 1, Infinity)}
            <div className="flex flex-col gap-1">
              <PointValueField paise={s.pointValuePaise} onSave={(p) => save({ pointValuePaise: p })} />
              <span className="text-sm text-ink-3" data-testid="return-rate">{t('loyReturnRate', { pct: pct.toFixed(1) })}</span>
            </div>
            <Switch label={t('loyAutoEnroll')} hint={t('loyAutoEnrollHint')} checked={s.autoEnroll} onChange={(on) => void save({ autoEnroll: on })} />
            <Switch label={t('loyEarnUdhaar')} hint={t('loyEarnUdhaarHint')} checked={s.earnOnUdhaar} onChange={(on) => void save({ earnOnUdhaar: on })} />
          </Section>
          <Section title={t('loyUsing')}>
            {whole('minRedeem', t('loyaltyMin'), 1, Infinity)}
            {whole('maxRedeemPct', t('loyMaxPct'), 1, 100, t('loyMaxPctHint'))}
            {whole('expiryMonths', t('loyExpiry'), 0, 60, t('loyExpiryHint'))}
            <div />
            <Switch label={t('loyOtpWhatsapp')} hint={t('loyOtpWhatsappHint')} checked={s.otpWhatsapp} onChange={(on) => void save({ otpWhatsapp: on })} />
            <Switch label={t('loyOtpApi')} hint={t('loyOtpApiHint')} checked={s.otpApi} onChange={(on) => void save({ otpApi: on })} />
            {otp?.apiMissingSetup && <p className="col-span-2 text-sm text-danger-600">{t('loyOtpApiSetup')}</p>}
            {otp && s.otpWhatsapp && !otp.required && !otp.apiMissingSetup && <p className="col-span-2 text-sm text-ink-3">{t('loyOtpNotAsked')}</p>}
          </Section>
          <Section title={t('loyBonuses')}>
            {whole('welcomePoints', t('loyWelcome'), 0, Infinity, t('loyWelcomeHint'))}
            {whole('birthdayPoints', t('loyBirthdayPts'), 0, Infinity, t('loyBirthdayPtsHint'))}
            <Switch label={t('loyTiersOn')} hint={t('loyTiersOnHint')} checked={s.tiersOn} onChange={(on) => void save({ tiersOn: on })} />
            {s.tiersOn ? whole('tierWindowDays', t('loyTierWindow'), 30, 730, t('loyTierWindowHint'), 30) : <div />}
          </Section>
          <Section title={t('loyAutoMessages')} hint={t('loyAutoMessagesHint')}>
            {(['earned', 'welcome', 'tier', 'reward'] as const).map((k) => (
              <Switch key={k} label={t(`loyAuto_${k}`)} checked={s.autoSend[k]}
                onChange={(on) => void save({ autoSend: { ...s.autoSend, [k]: on } })} />
            ))}
          </Section>
          {full && <MessageWordingEditor settings={s} onSave={(messages) => save({ messages })} />}
        </>
      )}
    </div>
  );
}

function Section({ title, hint, children }: { title: string; hint?: string; children: ReactNode }) {
  return (
    <section className="rounded-2xl border border-line p-4 flex flex-col gap-3">
      <SectionHead>{title}</SectionHead>
      {hint && <p className="text-sm text-ink-3 -mt-1">{hint}</p>}
      <div className="grid grid-cols-2 gap-x-6 gap-y-4">{children}</div>
    </section>
  );
}

/**
 * A whole-number field saved when it loses focus: anything but a whole
 * number is refused in red and sends nothing; the bounds are applied.
 */
export function WholeField({ label, hint, value, lo, hi, empty, onSave }: {
  label: string; hint?: string; value: number; lo: number; hi: number; empty: number; onSave: (n: number) => Promise<boolean>;
}) {
  const t = useT();
  const [text, setText] = useState(String(value));
  const [bad, setBad] = useState(false);
  useEffect(() => setText(String(value)), [value]);
  const leave = async () => {
    const typed = text.trim() === '' ? empty : parseWholeNumber(text);
    if (typed === null) {
      setBad(true);
      return;
    }
    setBad(false);
    const n = Math.min(hi, Math.max(lo, typed));
    if (n === value) {
      setText(String(value));
      return;
    }
    if (await onSave(n)) setText(String(n));
  };
  return (
    <Field label={label} hint={hint} error={bad ? t('loyWholeNumber') : undefined}>
      <TextInput inputMode="numeric" value={text} aria-invalid={bad} className={cx(bad && 'border-danger-500')}
        onChange={(e) => { setText(e.target.value); setBad(false); }} onBlur={() => void leave()}
        onKeyDown={(e) => e.key === 'Enter' && (e.target as HTMLInputElement).blur()} />
    </Field>
  );
}

/** Rupees per point as typed: at least 1 paisa; an unreadable amount counts as 0. */
export function pointValueFrom(text: string): number {
  const n = Number(text.replace(/[^0-9.]/g, ''));
  return Math.max(1, Math.round((Number.isFinite(n) ? n : 0) * 100));
}

function PointValueField({ paise, onSave }: { paise: number; onSave: (p: number) => Promise<boolean> }) {
  const t = useT();
  const shown = String(paise / 100);
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);
  return (
    <Field label={t('loyaltyValue')}>
      <TextInput inputMode="decimal" value={text} onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => e.key === 'Enter' && (e.target as HTMLInputElement).blur()}
        onBlur={() => {
          const p = pointValueFrom(text);
          if (p === paise) setText(shown);
          else void onSave(p).then((ok) => ok && setText(String(p / 100)));
        }} />
    </Field>
  );
}

/** The member the preview is filled from. */
export function sampleMember(pointValuePaise: number, perks: string, now = Date.now()): LoyaltyMember {
  return {
    customerId: 0, name: 'Priya Sharma', phone: '', status: 'in', joinedAt: now, birthday: '', balance: 340,
    valuePaise: 340 * pointValuePaise, spendPaise: 1_250_000,
    tier: { id: 1, name: 'Silver', minSpendPaise: 0, multiplier: 1, perks: '', color: 'silver' },
    nextTier: { id: 2, name: 'Gold', minSpendPaise: 1_500_000, multiplier: 1.25, perks, color: 'gold' },
    toNextPaise: 250_000, manualTier: false, expiring: 60, canRedeem: true, lastActivity: now, lifetimePoints: 1120,
  };
}

/** Splits a text into plain runs and *bold* runs (longer than two characters, stars dropped). */
export function boldRuns(text: string): { text: string; bold: boolean }[] {
  const out: { text: string; bold: boolean }[] = [];
  let at = 0;
  for (const m of text.matchAll(/\*[^*\n]+\*/g)) {
    if (m[0].length <= 2) continue;
    if (m.index! > at) out.push({ text: text.slice(at, m.index), bold: false });
    out.push({ text: m[0].slice(1, -1), bold: true });
    at = m.index! + m[0].length;
  }
  if (at < text.length) out.push({ text: text.slice(at), bold: false });
  return out;
}

/** The stored text a saved edit becomes: empty when it is the standard text. */
export function storedWording(edited: string, kind: MessageKind): string {
  return edited.trim() === standardText(kind).trim() ? '' : edited;
}

export function MessageWordingEditor({ settings, onSave }: { settings: LoyaltySettings; onSave: (m: Messages) => Promise<boolean> }) {
  const t = useT();
  const shop = useShop((x) => x.shop);
  const [kind, setKind] = useState<MessageKind>('earned');
  const [text, setText] = useState(() => messageText(settings, 'earned'));
  const lastKind = useRef(kind);
  useEffect(() => {
    if (lastKind.current !== kind) {
      lastKind.current = kind;
      setText(messageText(settings, kind));
    }
  }, [kind, settings]);
  const stored = (settings.messages[kind] ?? '').trim() !== '';
  const preview = useMemo(() => {
    const now = Date.now();
    const m = sampleMember(settings.pointValuePaise, t('loySamplePerks'), now);
    const values = {
      ...messageVars(settings, shop, m, now),
      bill: 'D1-1024', amount: rupeesShort(258_000), points: 25, used: rupeesShort(10_000),
      welcome: settings.welcomePoints || 50, title: t('loySampleReward'), code: 'RW7KQ2MX', min: rupeesShort(50_000),
      expiry: dateShort(now + 30 * DAY_MS),
      ...(kind === 'tier' ? { tier: 'Gold', multiplier: '1.25', perks: t('loySamplePerks') } : {}),
    };
    const own = text.trim() === '' ? '' : text;
    return composeMessage({ ...settings, messages: { ...settings.messages, [kind]: own } }, kind, values);
  }, [settings, shop, kind, text, t]);
  const save = (value: string) => onSave({ ...settings.messages, [kind]: value });
  return (
    <section className="rounded-2xl border border-line p-4 flex flex-col gap-3">
      <SectionHead>{t('loyMessages')}</SectionHead>
      <p className="text-sm text-ink-3 -mt-1">{t('loyMessagesHint')}</p>
      <div className="flex flex-wrap gap-1.5" role="tablist" aria-label={t('loyMessages')}>
        {MESSAGE_KINDS.map((k) => (
          <button key={k} type="button" role="tab" aria-selected={k === kind} onClick={() => setKind(k)}
            className={cx('h-9 px-3 rounded-lg border text-sm font-semibold', k === kind ? 'bg-brand-600 text-white border-brand-600' : 'border-line-strong hover:bg-canvas')}>
            {t(`loyMsg_${k}`)}{(settings.messages[k] ?? '').trim() ? ' •' : ''}
          </button>
        ))}
      </div>
      <div className="grid grid-cols-2 gap-4">
        <div className="flex flex-col gap-2 min-w-0">
          <textarea rows={12} value={text} onChange={(e) => setText(e.target.value)} aria-label={t(`loyMsg_${kind}`)}
            className="w-full rounded-xl border border-line-strong p-3 text-sm font-mono outline-none focus:border-brand-600" />
          <div className="text-xs text-ink-3 break-words">{t('loyMessageVars')} {KIND_PLACEHOLDERS[kind].map((p) => `{${p}}`).join(' ')}</div>
          <div className="flex gap-2">
            <Button size="sm" variant="primary" disabled={text.trim() === messageText(settings, kind).trim()}
              onClick={() => void save(storedWording(text, kind))}>{t('save')}</Button>
            {stored && (
              <Button size="sm" onClick={() => void save('').then((ok) => ok && setText(standardText(kind)))}>{t('loyMessageReset')}</Button>
            )}
          </div>
        </div>
        <div className="min-w-0">
          <div className="text-xs font-semibold text-ink-3 mb-1">{t('loyPreview')}</div>
          <div className="rounded-2xl rounded-tl-sm bg-[#dcf8c6] p-3 text-sm whitespace-pre-wrap break-words text-ink shadow-sm" data-testid="message-preview">
            {boldRuns(preview).map((r, i) => (r.bold ? <strong key={i}>{r.text}</strong> : <Fragment key={i}>{r.text}</Fragment>))}
          </div>
        </div>
      </div>
    </section>
  );
}
