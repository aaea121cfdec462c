// The hub's feedback tab: the ratings of the last 90 days with their totals,
// the answers by filter with call-back marks, and the reply settings.
import { useEffect, useState } from 'react';
import { Info, Loader2, MessageCircle } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { FeedbackList, FeedbackRow, GrowSettings } from '../core/contract';
import { shownAt } from '../core/days';
import { t as translate, useT } from '../core/i18n';
import { useShop } from '../core/shop';
import { Avatar, Button, cx } from '../core/ui';
import { fillTemplate } from '../loyalty/messages';
import { MessagePreview } from './MessagePreview';
import { Field, TextInput, inputClass } from '../setup/controls';
import { chatLink, Chip, EmptyBox, ErrorBox, Loading, longDigits, notify, showError, StarRow } from './parts';
import { openChatLink } from '../core/lasting';

const FILTERS = [['', 'fbFilterAnswered'], ['unhappy', 'fbFilterUnhappy'], ['waiting', 'fbFilterWaiting']] as const;

const when = (at: number) => shownAt(at, 'dayMonthTime');

/** The average as shown: one decimal, and the whole stars it rounds to. */
export function averageOf(list: Pick<FeedbackList, 'answered' | 'average10'>): { text: string; stars: number | null } {
  if (list.answered === 0) return { text: '—', stars: null };
  return { text: (list.average10 / 10).toFixed(1), stars: Math.round(list.average10 / 10) };
}

const unhappy = (r: FeedbackRow) => r.rating >= 1 && r.rating <= 3;

function Tile({ label, value, sub, warn, extra }: { label: string; value: string; sub: string; warn?: boolean; extra?: React.ReactNode }) {
  return (
    <div className={cx('rounded-2xl border bg-surface p-4 min-w-0', warn ? 'border-danger-500' : 'border-line')}>
      <div className="text-sm font-semibold text-ink-2 truncate">{label}</div>
      <div className="flex items-center gap-2"><span className="text-2xl font-bold tabular-nums">{value}</span>{extra}</div>
      <div className={cx('text-xs', warn ? 'text-danger-600 font-semibold' : 'text-ink-3')}>{sub}</div>
    </div>
  );
}

export function FeedbackTab({ onOpenAutomations }: { onOpenAutomations: () => void }) {
  const t = useT();
  const [filter, setFilter] = useState('');
  const [list, setList] = useState<FeedbackList | null>(null);
  const [error, setError] = useState('');
  const [askOn, setAskOn] = useState<boolean | null>(null);
  const load = (f: string) => api.feedbackList(f).then((l) => { setList(l); setError(''); }, (e) => setError(errorText(e)));
  useEffect(() => {
    void load(filter);
  }, [filter]);
  useEffect(() => {
    api.automationsGet().then((a) => setAskOn(a.some((x) => x.kind === 'feedback' && x.enabled)), () => setAskOn(null));
  }, []);
  const toggle = (r: FeedbackRow) => api.feedbackHandled(r.id, !r.handled).then(() => load(filter), showError);
  const avg = list ? averageOf(list) : null;
  if (error) return <ErrorBox text={error} />;
  return (
    <div className="flex flex-col gap-4">
      {askOn === false && (
        <div className="rounded-xl border border-info-100 bg-info-50 px-4 py-3 flex items-center gap-3 text-sm" role="note">
          <Info size={18} className="text-info-600 shrink-0" aria-hidden="true" />
          <span className="flex-1">{t('fbTurnOn')}</span>
          <Button size="sm" onClick={onOpenAutomations}>{t('fbOpenAutomations')}</Button>
        </div>
      )}
      <div>
        <h2 className="text-lg font-bold">{t('fbTitle')}</h2>
        <p className="text-sm text-ink-3">{t('fbSubtitle')}</p>
      </div>
      <div className="flex flex-col xl:flex-row gap-4 items-start">
        <div className="flex-1 min-w-0 w-full flex flex-col gap-3">
          {!list || !avg ? <Loading /> : (
            <>
              <div className="grid grid-cols-2 lg:grid-cols-4 gap-3">
                <Tile label={t('fbAverage')} value={avg.text} sub={t('fbLast90')} extra={avg.stars != null && <StarRow n={avg.stars} />} />
                <Tile label={t('fbAnswered')} value={`${list.answered} / ${list.asked}`} sub={t('fbAnsweredSub')} />
                <Tile label={t('fbHappy')} value={String(list.happy)} sub={t('fbHappySub')} />
                <Tile label={t('fbUnhappy')} value={String(list.unhappy)} warn={list.open > 0}
                  sub={list.open > 0 ? t('fbOpenN', { n: list.open }) : t('fbAllHandled')} />
              </div>
              <div className="flex gap-2 flex-wrap">
                {FILTERS.map(([f, k]) => <Chip key={f} on={filter === f} onClick={() => setFilter(f)}>{t(k)}</Chip>)}
              </div>
              {list.rows.length === 0 ? (
                <EmptyBox text={t('fbNone')} />
              ) : (
                <ul className="flex flex-col gap-2">
                  {list.rows.map((r) => <FeedbackItem key={r.id} row={r} onToggle={() => void toggle(r)} />)}
                </ul>
              )}
            </>
          )}
        </div>
        <div className="w-full xl:w-2/5 shrink-0"><ReplySettingsCard /></div>
      </div>
    </div>
  );
}

function FeedbackItem({ row: r, onToggle }: { row: FeedbackRow; onToggle: () => void }) {
  const t = useT();
  const chat = longDigits(r.phone);
  return (
    <li data-testid="feedback-row" data-open={unhappy(r) && !r.handled}
      className={cx('rounded-xl border p-3 flex items-start gap-3', unhappy(r) && !r.handled ? 'bg-danger-50 border-danger-100' : 'bg-surface border-line')}>
      <Avatar name={r.name || '?'} size={36} />
      <div className="flex-1 min-w-0 flex flex-col gap-0.5">
        <div className="font-semibold truncate">{r.name || r.phone}</div>
        <div className="flex items-center gap-2 text-sm">
          {r.rating > 0 ? <><StarRow n={r.rating} /><span className="font-semibold">{r.rating}/5</span></> : <span className="text-ink-3">{t('fbNoAnswer')}</span>}
        </div>
        {r.comment && <div className="text-sm text-ink-2">“{r.comment}”</div>}
        <div className="text-xs text-ink-3">{r.answeredAt ? t('fbAnsweredAt', { when: when(r.answeredAt) }) : t('fbAskedAt', { when: when(r.askedAt) })}</div>
      </div>
      <div className="flex flex-col items-end gap-1.5">
        {chat && <Button size="sm" icon={<MessageCircle size={14} />} onClick={() => void openChatLink(chatLink(chat)).catch(() => {})}>{t('fbChat')}</Button>}
        {unhappy(r) && (
          <Button size="sm" variant={r.handled ? 'ghost' : 'primary'} onClick={onToggle}>{t(r.handled ? 'fbHandled' : 'fbMarkHandled')}</Button>
        )}
      </div>
    </li>
  );
}

/** The record with blank replies shown as the standard texts of the language. */
export function withStandardTexts(s: GrowSettings): GrowSettings {
  return {
    ...s,
    thanksMessage: s.thanksMessage.trim() ? s.thanksMessage : translate('fbStdThanks'),
    sorryMessage: s.sorryMessage.trim() ? s.sorryMessage : translate('fbStdSorry'),
  };
}

/** The preview's values: the sample name's first word, the shop and the link being edited. */
export function replyPreviewValues(shop: string, link: string): Record<string, string> {
  const sample = translate('campSampleName').trim().split(/\s+/)[0] || translate('lmsgCustomer');
  return { name: sample, shop, link, offer: '', code: '', expiry: '' };
}

export function ReplySettingsCard() {
  const t = useT();
  const shop = useShop((s) => s.shop?.name ?? '');
  const [edit, setEdit] = useState<GrowSettings | null>(null);
  const [snapshot, setSnapshot] = useState('');
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    api.growSettings().then((s) => {
      const shown = withStandardTexts(s);
      setEdit(shown);
      setSnapshot(JSON.stringify(shown));
    }, () => setEdit(null));
  }, []);
  if (!edit) return null;
  const change = (part: Partial<GrowSettings>) => setEdit({ ...edit, ...part });
  const save = async () => {
    setSaving(true);
    try {
      const stored = await api.growSaveSettings(edit);
      setEdit(stored);
      setSnapshot(JSON.stringify(stored));
      notify(t('autoSaved'));
    } catch (e) {
      showError(e);
    } finally {
      setSaving(false);
    }
  };
  const preview = fillTemplate(edit.thanksMessage, replyPreviewValues(shop, edit.googleReviewLink));
  return (
    <section className="rounded-2xl border border-line bg-surface p-4 flex flex-col gap-3" aria-label={t('fbReplies')}>
      <div>
        <h3 className="font-bold">{t('fbReplies')}</h3>
        <p className="text-sm text-ink-3">{t('fbRepliesText')}</p>
      </div>
      <Field label={t('fbGoogleLink')} hint={t('fbGoogleHint')}>
        <TextInput value={edit.googleReviewLink} placeholder="https://g.page/r/…/review"
          onChange={(e) => change({ googleReviewLink: e.target.value.trim() })} />
      </Field>
      <Field label={t('fbThanksLabel')} hint={t('campVarsHint', { vars: '{name} {shop} {link}' })}>
        <textarea className={inputClass + ' h-auto py-2'} rows={4} maxLength={1000} value={edit.thanksMessage}
          onChange={(e) => change({ thanksMessage: e.target.value })} />
      </Field>
      <div data-testid="reply-preview"><MessagePreview text={preview} footer={false} /></div>
      <Field label={t('fbSorryLabel')}>
        <textarea className={inputClass + ' h-auto py-2'} rows={3} maxLength={1000} value={edit.sorryMessage}
          onChange={(e) => change({ sorryMessage: e.target.value })} />
      </Field>
      {JSON.stringify(edit) !== snapshot && (
        <div className="flex justify-end">
          <Button variant="primary" disabled={saving} icon={saving ? <Loader2 size={16} className="animate-spin" /> : undefined}
            onClick={() => void save()}>{t('autoSave')}</Button>
        </div>
      )}
    </section>
  );
}
