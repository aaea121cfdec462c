// Builds and sends a campaign in three steps: who, message, send.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Check, Loader2 } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { Coupon, CrmCustomer, CrmDashboard, SendResult, WaSettings } from '../core/contract';
import { dayBoxValue, shownAt } from '../core/days';
import { Dialog } from '../core/frame';
import { useLang, useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { Button, cx } from '../core/ui';
import { useLoyaltySettings, fillTemplate } from '../loyalty/messages';
import { Field, inputClass } from '../catalog/widgets';
import {
  buildCampaignMessages, daysNeeded, messageValues, protectionOf, READY, readyFor, stopLineShown, type Extras, type Ready,
} from './campaign';
import { audienceLabel } from './CampaignsTab';
import { MessagePreview } from './MessagePreview';
import { SEGMENTS } from './segments';
import { DateBox } from '../core/DateBox';

type Step = 'who' | 'message' | 'send' | 'done';
const STEPS: Step[] = ['who', 'message', 'send'];
const STEP_KEYS: Record<string, string> = { who: 'campStepWho', message: 'campStepMessage', send: 'campStepSend' };
const VARS = '{name} {shop} {offer} {code} {expiry}';

export function audiences(dash: CrmDashboard | null): { id: string; hint: string; count: number }[] {
  const segCount = (id: string) => dash?.segments.find((s) => s.segment === id)?.count ?? 0;
  return [
    { id: '', hint: 'campAllHint', count: dash?.customers ?? 0 },
    ...SEGMENTS.filter((s) => s.id !== 'no_visits' || segCount(s.id) > 0).map((s) => ({ id: s.id, hint: s.hint, count: segCount(s.id) })),
    { id: 'birthday', hint: 'campBirthdayHint', count: dash?.actions.find((a) => a.kind === 'birthdays')?.count ?? 0 },
  ];
}

/** The pacing note of the send step. */
export function paceNote(wa: WaSettings, messages: number): { key: string; values?: Record<string, number> } {
  if (wa.mode === 'off') return { key: 'campWaOff' };
  if (wa.mode === 'cloud') return { key: 'campCloudCost', values: { n: messages } };
  const limit = protectionOf(wa).dailyLimit;
  const days = daysNeeded(messages, limit);
  return days > 1 ? { key: 'campPaceDays', values: { limit, days } } : { key: 'campPaceToday' };
}

export function CampaignWizard({ audience: first, onClose, onSent }: { audience: string; onClose: () => void; onSent: (id: number) => void }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const shop = useShop((s) => s.shop);
  const loyaltyOn = useLoyaltySettings((s) => s.settings?.enabled ?? false);
  const toast = useToasts((s) => s.show);
  const [step, setStep] = useState<Step>('who');
  const [dash, setDash] = useState<CrmDashboard | null>(null);
  const [wa, setWa] = useState<WaSettings | null>(null);
  const [coupons, setCoupons] = useState<Coupon[]>([]);
  const [audience, setAudience] = useState(first);
  const [customers, setCustomers] = useState<CrmCustomer[] | null>(null);
  const [ready, setReady] = useState<Ready>(readyFor(first));
  const [text, setText] = useState(() => t(`ctplText_${readyFor(first)}`));
  const [offer, setOffer] = useState('');
  const [validTill, setValidTill] = useState('');
  const [couponId, setCouponId] = useState(0);
  const [name, setName] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [result, setResult] = useState<SendResult | null>(null);
  const busy = useRef(false);

  useEffect(() => {
    api.crmDashboard().then(setDash, () => setDash(null));
    api.waSettings().then(setWa, () => setWa(null));
    void useLoyaltySettings.getState().load();
  }, []);

  useEffect(() => {
    if (!loyaltyOn) return;
    const now = Date.now();
    api.couponList('counter').then(
      (l) => setCoupons((l ?? []).filter((c) => c.active && c.customerId == null && (!c.endsAt || c.endsAt > now))),
      () => setCoupons([]),
    );
  }, [loyaltyOn]);

  useEffect(() => {
    let live = true;
    setCustomers(null);
    api.crmCustomers({ segment: audience, search: '', sort: 'spend', limit: 5000 }).then(
      (l) => { if (live) setCustomers(l ?? []); },
      (e) => { if (live) { setCustomers([]); setError(errorText(e)); } },
    );
    return () => { live = false; };
  }, [audience]);

  const coupon = coupons.find((c) => c.id === couponId) ?? null;
  const extras: Extras = {
    offer: offer.trim() || coupon?.title || '',
    code: coupon?.code ?? '',
    expiry: validTill || (coupon?.endsAt ? dayBoxValue(coupon.endsAt) : ''),
  };
  const built = useMemo(
    () => buildCampaignMessages(shop, customers ?? [], text, extras),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [shop, customers, text, extras.offer, extras.code, extras.expiry],
  );
  const n = built.messages.length;
  const sample = customers?.find((c) => c.phone.trim() !== '') ?? { id: 0, name: t('campSampleName'), phone: '' };
  const preview = fillTemplate(text, messageValues(shop, sample, extras, lang));
  const footer = stopLineShown(wa);
  const defaultName = `${ready === 'own' ? t('campOwnMessage') : t(`ctpl_${ready}`)} · ${shownAt(Date.now(), 'dayMonth', lang)}`;
  const campaignName = name.trim() || defaultName;
  const usesOffer = /\{(offer|code|expiry)\}/.test(text);

  const pick = (r: Ready) => {
    setReady(r);
    if (r !== 'own') setText(t(`ctplText_${r}`));
  };

  const send = async () => {
    if (busy.current) return;
    busy.current = true;
    setSending(true);
    setError(null);
    try {
      const answer = await api.campaignSend(
        { kind: 'campaign', name: campaignName, audience, message: text, offer: extras.offer ?? '', couponCode: extras.code ?? '', windowDays: 14 },
        built.messages,
      );
      setResult(answer);
      setStep('done');
    } catch (e) {
      // Some messages are queued already: a second press would send them again.
      if ((e as { code?: string })?.code === 'conflict') {
        toast(errorText(e), 'error');
        onSent(0);
        return;
      }
      setError(errorText(e));
    } finally {
      busy.current = false;
      setSending(false);
    }
  };

  const left = built.noPhone > 0 && <span>{t('campNoPhone', { n: built.noPhone })}</span>;
  const side = (
    <div className="flex flex-col gap-2 min-w-0">
      <div className="text-sm font-semibold text-ink-2">{t('campPreview')}</div>
      <MessagePreview text={preview} footer={footer} />
    </div>
  );
  const note = wa ? paceNote(wa, n) : null;

  return (
    <Dialog title={t('campNew')} onClose={onClose} width="w-[min(60rem,100%)]">
      <div className="flex flex-col gap-4" data-wizard={step}>
        {step !== 'done' && (
          <ol className="flex items-center gap-2 text-sm">
            {STEPS.map((s, i) => {
              const past = STEPS.indexOf(step) > i;
              return (
                <li key={s} className={cx('flex items-center gap-2', step === s ? 'text-brand-700 font-bold' : 'text-ink-3')}>
                  <span className={cx('w-6 h-6 rounded-full inline-flex items-center justify-center border text-xs',
                    past ? 'bg-brand-600 border-brand-600 text-white' : step === s ? 'border-brand-600' : 'border-line-strong')}>
                    {past ? <Check size={14} /> : i + 1}
                  </span>
                  {t(STEP_KEYS[s])}
                  {i < 2 && <span className="w-8 h-px bg-line-strong" />}
                </li>
              );
            })}
          </ol>
        )}
        {error && <div className="rounded-lg bg-danger-50 text-danger-700 p-3" role="alert">{error}</div>}
        <div className="overflow-auto max-h-[calc(100vh-16rem)] -mx-1 px-1">

        {step === 'who' && (
          <div className="flex flex-col gap-3">
            <p className="font-semibold">{t('campWhoText')}</p>
            <div className="grid grid-cols-2 md:grid-cols-3 gap-2">
              {audiences(dash).map((a) => (
                <button key={a.id || 'all'} type="button" aria-pressed={audience === a.id} onClick={() => { setError(null); setAudience(a.id); }}
                  className={cx('text-left rounded-xl border p-3 min-w-0', audience === a.id ? 'border-brand-600 bg-brand-50 ring-2 ring-brand-100' : 'border-line-strong')}>
                  <div className="flex justify-between gap-2 font-semibold"><span className="truncate">{audienceLabel(t, a.id)}</span><span className="tabular-nums">{a.count}</span></div>
                  <div className="text-xs text-ink-3">{t(a.hint)}</div>
                </button>
              ))}
            </div>
            <div className="text-sm" data-who-count="">
              {customers === null ? <span className="flex items-center gap-2 text-ink-3"><Loader2 size={16} className="animate-spin" />{t('growLoading')}</span>
                : customers.length === 0 ? <span className="text-ink-3">{t('growNoneHere')}</span>
                : n === 0 ? <span className="text-danger-700">{t('campNoneWithPhone')}</span>
                : <span>{t('campWillGet', { n })}{left && ' · '}{left}</span>}
            </div>
          </div>
        )}

        {step === 'message' && (
          <div className="grid md:grid-cols-[1fr_18rem] gap-4">
            <div className="flex flex-col gap-3 min-w-0">
              <div className="text-sm font-semibold text-ink-2">{t('campPickWording')}</div>
              <div className="flex flex-wrap gap-2">
                {[...READY, 'own' as const].map((r) => (
                  <button key={r} type="button" aria-pressed={ready === r} onClick={() => pick(r)}
                    className={cx('h-9 px-3 rounded-full border text-sm', ready === r ? 'bg-brand-600 border-brand-600 text-white' : 'border-line-strong')}>
                    {r === 'own' ? t('campOwnMessage') : t(`ctpl_${r}`)}
                  </button>
                ))}
              </div>
              <Field label={t('campMessage')} hint={t('campVarsHint', { vars: VARS })}>
                {(id) => <textarea id={id} rows={6} maxLength={1000} className={cx(inputClass, 'h-auto py-2')} value={text}
                  onChange={(e) => { setText(e.target.value); setReady('own'); }} />}
              </Field>
              <div className="grid sm:grid-cols-2 gap-3">
              <Field label={t('campOffer')} hint={!usesOffer && t('campOfferUnused')}>
                {(id) => <input id={id} maxLength={120} className={inputClass} value={offer} placeholder={coupon?.title || t('campOfferPh')} onChange={(e) => setOffer(e.target.value)} />}
              </Field>
              <Field label={t('campValidTill')}>
                {(id) => <DateBox id={id} className={inputClass} value={validTill} onChange={setValidTill} />}
              </Field>
              </div>
              {loyaltyOn && coupons.length > 0 && (
                <Field label={t('campCoupon')} hint={t('campCouponHint')}>
                  {(id) => (
                    <select id={id} className={inputClass} value={couponId} onChange={(e) => setCouponId(Number(e.target.value))}>
                      <option value={0}>{t('campNoCoupon')}</option>
                      {coupons.map((c) => <option key={c.id} value={c.id}>{`${c.code} · ${c.title}`}</option>)}
                    </select>
                  )}
                </Field>
              )}
              <Field label={t('campName')} hint={t('campNameHint')}>
                {(id) => <input id={id} maxLength={80} className={inputClass} value={name} placeholder={defaultName} onChange={(e) => setName(e.target.value)} />}
              </Field>
            </div>
            {side}
          </div>
        )}

        {step === 'send' && (
          <div className="grid md:grid-cols-[1fr_18rem] gap-4">
            <div className="flex flex-col gap-3 min-w-0">
              <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
                <dt className="text-ink-3">{t('campWho')}</dt><dd>{audienceLabel(t, audience)} · {t('campCustomersN', { n })}</dd>
                <dt className="text-ink-3">{t('campName')}</dt><dd className="break-words">{campaignName}</dd>
                {extras.offer && <><dt className="text-ink-3">{t('campOffer')}</dt><dd className="break-words">{extras.offer}</dd></>}
                {extras.code && <><dt className="text-ink-3">{t('campCoupon')}</dt><dd>{extras.code}</dd></>}
              </dl>
              {note && (
                <div data-pace={note.key} className={cx('rounded-lg p-3 text-sm',
                  note.key === 'campWaOff' ? 'bg-danger-50 text-danger-700' : note.key === 'campCloudCost' ? 'bg-accent-50 text-accent-600' : 'bg-info-50 text-info-700')}>
                  {t(note.key, note.values)}
                </div>
              )}
              <div className="rounded-lg bg-canvas p-3 text-sm text-ink-2">{t('campResultsHow')}</div>
              {left && <div className="text-sm text-ink-3">{left}</div>}
            </div>
            {side}
          </div>
        )}

        {step === 'done' && result && (
          <div className="flex flex-col items-center text-center gap-3 py-6" data-done="">
            <div className="w-14 h-14 rounded-full bg-brand-50 text-brand-700 inline-flex items-center justify-center"><Check size={30} /></div>
            <h3 className="text-xl font-bold">{t('campQueued', { n: result.queued })}</h3>
            <p className="text-ink-2 max-w-md">{t('campQueuedText')}</p>
            {result.queued < n && (
              <p className="text-sm text-ink-3">
                {[
                  result.optedOut > 0 && t('campOptedOut', { n: result.optedOut }),
                  result.duplicate > 0 && t('campDuplicate', { n: result.duplicate }),
                  result.notCustomer + result.invalid > 0 && t('campInvalid', { n: result.notCustomer + result.invalid }),
                ].filter(Boolean).join(' · ')}
              </p>
            )}
            <Button variant="primary" onClick={() => onSent(result.campaignId)}>{t('campSeeResults')}</Button>
          </div>
        )}

        </div>
        {step !== 'done' && (
          <div className="flex justify-between gap-2 border-t border-line pt-3">
            {step === 'who' ? <Button variant="secondary" onClick={onClose}>{t('cancel')}</Button>
              : <Button variant="secondary" onClick={() => setStep(step === 'send' ? 'message' : 'who')}>{t('campBack')}</Button>}
            {step === 'who' && <Button variant="primary" disabled={n === 0} onClick={() => setStep('message')}>{t('campNext')}</Button>}
            {step === 'message' && <Button variant="primary" disabled={text.trim() === ''} onClick={() => setStep('send')}>{t('campNext')}</Button>}
            {step === 'send' && (
              <Button variant="primary" disabled={sending || !wa || wa.mode === 'off' || n === 0} onClick={() => void send()}>
                {sending && <Loader2 size={16} className="animate-spin" />}{t('campSendTo', { n })}
              </Button>
            )}
          </div>
        )}
      </div>
    </Dialog>
  );
}
