// One automation: its switch, timing, reward, message and what it brought.
import { useState } from 'react';
import { Loader2, Save, Undo2 } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { Automation, CampaignStats } from '../core/contract';
import { shownAt } from '../core/days';
import { useLang, useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { Button, Card, cx } from '../core/ui';
import { fillTemplate } from '../loyalty/messages';
import { Field, Switch, inputClass } from '../catalog/widgets';
import { cardState, couponText, OFFER_KINDS, typedMessage, worked, type CardState } from './automation';
import { messageValues, rewardText } from './campaign';
import { CampaignDrawer, rupees } from './CampaignDrawer';
import { MessagePreview } from './MessagePreview';

const TONES = { accent: 'bg-accent-50 text-accent-600', danger: 'bg-danger-50 text-danger-700', brand: 'bg-brand-50 text-brand-700', info: 'bg-info-50 text-info-700' };

/** Fills the growth settings' empty rating replies, so a feedback answer always gets one. */
async function fillReplies(std: (key: string) => string): Promise<void> {
  const g = await api.growSettings();
  if (g.thanksMessage && g.sorryMessage) return;
  await api.growSaveSettings({
    ...g, thanksMessage: g.thanksMessage || std('fbStdThanks'), sorryMessage: g.sorryMessage || std('fbStdSorry'),
  });
}

export function AutomationCard({ automation: saved, footerWanted, repliesNotRead, onSaved }: {
  automation: Automation; footerWanted: boolean; repliesNotRead: boolean; onSaved: (a: Automation) => void;
}) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const shop = useShop((s) => s.shop);
  const toast = useToasts((s) => s.show);
  const [state, setState] = useState<CardState>(() => cardState(saved));
  const [saving, setSaving] = useState(false);
  const [drawer, setDrawer] = useState(false);
  const { kind, timingValid, rewardValid, toSave, changed } = worked(state, saved);
  if (!kind) return null;
  const standard = t(`autoText_${saved.kind}`);
  const shown = state.edit.message.trim() || standard;
  const edit = (patch: Partial<Automation>) => setState((s) => ({ ...s, edit: { ...s.edit, ...patch } }));
  const preview = fillTemplate(shown, messageValues(shop, { id: 0, name: t('campSampleName'), phone: '', friend: t('autoSampleFriend') }, {
    offer: state.edit.offer, code: kind.reward ? 'ST7K2QXP' : state.edit.couponCode, expiry: '',
    reward: rewardText(toSave), visits: saved.kind === 'stamps' ? toSave.days : 0,
  }, lang));

  const save = async (record: Automation) => {
    if (saving) return;
    setSaving(true);
    try {
      const answer = await api.automationSave(record);
      if (record.kind === 'feedback' && record.enabled) await fillReplies(t);
      setState(cardState(answer));
      onSaved(answer);
      toast(t(answer.enabled === saved.enabled ? 'autoSaved' : answer.enabled ? 'autoNowOn' : 'autoNowOff'), 'ok');
    } catch (e) {
      toast(errorText(e), 'error');
    } finally {
      setSaving(false);
    }
  };
  const flip = (on: boolean) => {
    if (on && (!timingValid || !rewardValid)) {
      toast(kind.reward ? t('autoSetReward') : t('autoDaysRange', { min: kind.min, max: kind.max }), 'error');
      return;
    }
    void save(timingValid && rewardValid ? { ...toSave, enabled: on } : { ...saved, enabled: on });
  };

  const results = (saved.results ?? null) as CampaignStats | null;
  const on = state.edit.enabled;
  const Icon = kind.icon;
  return (
    <Card className={cx('p-4 flex flex-col gap-3 min-w-0', on && 'ring-2 ring-brand-600')} data-automation={saved.kind}>
      <div className="flex items-start gap-3">
        <span className={cx('w-10 h-10 rounded-xl inline-flex items-center justify-center shrink-0', TONES[kind.tone])}><Icon size={20} /></span>
        <div className="flex-1 min-w-0">
          <h3 className="font-bold">{t(kind.title)}</h3>
          <p className="text-sm text-ink-3">{t(kind.text)}</p>
        </div>
      </div>
      <div>
        <Switch checked={on} onChange={flip} label={t(on ? 'autoOn' : 'autoOff')} />
        <div className="text-xs text-ink-3">{t(on ? 'autoOnHint' : 'autoOffHint')}</div>
      </div>
      {saved.kind === 'feedback' && repliesNotRead && <div className="rounded-lg bg-accent-50 text-accent-600 p-2 text-sm" data-replies-linked="">{t('autoRepliesLinked')}</div>}
      {kind.timing && (
        <Field label={t(kind.timing)} hint={!timingValid && <span className="text-danger-700" data-days-error="">{t('autoDaysRange', { min: kind.min, max: kind.max })}</span>}>
          {(id) => <input id={id} inputMode="numeric" className={cx(inputClass, 'w-28', !timingValid && 'border-danger-600')} value={state.timing}
            onChange={(e) => setState((s) => ({ ...s, timing: e.target.value.replace(/\D/g, '').slice(0, 3) }))} />}
        </Field>
      )}
      {kind.reward && (
        <div className="rounded-xl border border-line p-3 flex flex-col gap-2">
          <div className="text-sm font-semibold text-ink-2">{t('autoReward')}</div>
          <div className="flex flex-wrap gap-2 items-center">
            {(['flat', 'percent'] as const).map((r) => (
              <button key={r} type="button" aria-pressed={state.edit.rewardKind === r} onClick={() => edit({ rewardKind: r })}
                className={cx('h-9 px-3 rounded-full border text-sm', state.edit.rewardKind === r ? 'bg-brand-600 border-brand-600 text-white' : 'border-line-strong')}>
                {t(r === 'flat' ? 'autoRewardFlat' : 'autoRewardPercent')}
              </button>
            ))}
            {state.edit.rewardKind && (
              <>
                <input aria-label={t('autoReward')} inputMode="decimal" className={cx(inputClass, 'w-24')} value={state.reward}
                  placeholder={state.edit.rewardKind === 'flat' ? '50' : '10'}
                  onChange={(e) => setState((s) => ({ ...s, reward: e.target.value.replace(/[^\d.]/g, '').slice(0, 7) }))} />
                {rewardValid && <span className="text-sm font-semibold text-brand-700">{rewardText(toSave)}</span>}
              </>
            )}
          </div>
          <div className="grid grid-cols-2 gap-2">
            <Field label={t('autoRewardDays')}>
              {(id) => <input id={id} inputMode="numeric" className={inputClass} value={state.edit.rewardDays || ''}
                onChange={(e) => edit({ rewardDays: Math.min(365, Number(e.target.value.replace(/\D/g, '') || 0)) })} />}
            </Field>
            <Field label={t(saved.kind === 'stamps' ? 'autoMinVisit' : 'autoMinFirst')}>
              {(id) => <input id={id} inputMode="decimal" className={inputClass} placeholder="0" value={state.minBill}
                onChange={(e) => setState((s) => ({ ...s, minBill: e.target.value.replace(/[^\d.]/g, '') }))} />}
            </Field>
          </div>
          {saved.kind === 'referral' && <p className="text-xs text-ink-3">{t('autoReferralHow')}</p>}
          {on && saved.startedAt > 0 && <p className="text-xs text-ink-3">{t('autoCountsFrom', { date: shownAt(saved.startedAt, 'dayMonthYear', lang) })}</p>}
        </div>
      )}
      <Field label={t('campMessage')} hint={t('campVarsHint', { vars: kind.vars })}>
        {(id) => <textarea id={id} rows={5} maxLength={1000} className={cx(inputClass, 'h-auto py-2')} value={state.edit.message || standard}
          onChange={(e) => edit({ message: typedMessage(e.target.value, standard) })} />}
      </Field>
      {state.edit.message !== '' && (
        <button type="button" className="self-start text-sm text-brand-700 inline-flex items-center gap-1" onClick={() => edit({ message: '' })}>
          <Undo2 size={14} />{t('autoUseStandard')}
        </button>
      )}
      {OFFER_KINDS.has(saved.kind) && (
        <div className="grid grid-cols-2 gap-2">
          <Field label={t('campOffer')}>
            {(id) => <input id={id} maxLength={120} className={inputClass} placeholder={t('campOfferPh')} value={state.edit.offer} onChange={(e) => edit({ offer: e.target.value })} />}
          </Field>
          <Field label={t('campCoupon')}>
            {(id) => <input id={id} className={inputClass} placeholder="BDAY10" value={state.edit.couponCode} onChange={(e) => edit({ couponCode: couponText(e.target.value) })} />}
          </Field>
        </div>
      )}
      <div className="flex flex-col gap-1">
        <div className="text-sm font-semibold text-ink-2">{t('campPreview')}</div>
        <MessagePreview text={preview} footer={footerWanted && saved.kind !== 'feedback'} />
      </div>
      {changed && (
        <Button variant="primary" className="self-start" disabled={saving || !timingValid || (on && !rewardValid)} onClick={() => void save(toSave)}>
          {saving ? <Loader2 size={16} className="animate-spin" /> : <Save size={16} />}{t('autoSave')}
        </Button>
      )}
      <button type="button" disabled={saved.campaignId === 0} onClick={() => setDrawer(true)} data-footer=""
        className="grid grid-cols-3 gap-2 rounded-xl bg-canvas p-2 text-left disabled:opacity-60 enabled:hover:bg-line">
        {[
          ['autoSent30', String(saved.sent30)],
          ['campColBack', String(results?.cameBack ?? 0)],
          ['campColRevenue', rupees(results?.revenuePaise ?? 0)],
        ].map(([label, value]) => (
          <span key={label} className="min-w-0"><span className="block text-xs text-ink-3">{t(label)}</span><span className="block font-bold tabular-nums">{value}</span></span>
        ))}
      </button>
      {drawer && <CampaignDrawer campaignId={saved.campaignId} title={t(kind.title)} onClose={() => setDrawer(false)} />}
    </Card>
  );
}
