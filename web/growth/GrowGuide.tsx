// The set-up guide over the dashboard: five steps that make the growth
// screens work, and loyalty as an optional sixth.
import { useEffect, useState } from 'react';
import { CheckCircle2, ChevronRight, Circle, Rocket, X } from 'lucide-react';
import { api } from '../core/api';
import type { Automation, CampaignView, GrowSettings, WaStatus } from '../core/contract';
import { useT } from '../core/i18n';
import { cx } from '../core/ui';
import { useLoyaltySettings } from '../loyalty/messages';

export type GuideTarget = 'whatsapp' | 'automations' | 'campaign' | 'feedback' | 'loyalty';

export const GUIDE_HIDDEN_KEY = 'tv.grow.guide.hidden';

function storedHidden(): boolean {
  try {
    return localStorage.getItem(GUIDE_HIDDEN_KEY) === '1';
  } catch {
    return false;
  }
}

interface Sources {
  wa: WaStatus | null;
  automations: Automation[];
  campaigns: CampaignView[];
  grow: GrowSettings | null;
}

export interface GuideStep {
  id: string;
  title: string;
  text: string;
  done: boolean;
  target: GuideTarget;
  optional?: boolean;
}

export function guideSteps(s: Sources, loyaltyOn: boolean): GuideStep[] {
  const wa = s.wa;
  const linked = !!wa && (wa.mode === 'cloud' || (wa.mode !== 'off' && wa.link?.status === 'connected'));
  return [
    { id: 'wa', title: 'guideWa', text: 'guideWaText', done: linked, target: 'whatsapp' },
    { id: 'auto', title: 'guideAuto', text: 'guideAutoText', done: s.automations.some((a) => a.enabled), target: 'automations' },
    { id: 'camp', title: 'guideCampaign', text: 'guideCampaignText', done: s.campaigns.length > 0, target: 'campaign' },
    { id: 'review', title: 'guideReview', text: 'guideReviewText', done: !!s.grow?.googleReviewLink, target: 'feedback' },
    { id: 'join', title: 'guideJoin', text: 'guideJoinText', done: !!s.grow?.joinEnabled, target: 'automations' },
    { id: 'loyalty', title: 'guideLoyalty', text: 'guideLoyaltyText', done: loyaltyOn, target: 'loyalty', optional: true },
  ];
}

const orNone = <T,>(p: Promise<T>, none: T) => p.then((v) => v ?? none, () => none);

export function GrowGuide({ go }: { go: (target: GuideTarget) => void }) {
  const t = useT();
  const [hidden, setHidden] = useState(storedHidden);
  const [sources, setSources] = useState<Sources | null>(null);
  const loyaltyOn = useLoyaltySettings((s) => !!s.settings?.enabled);
  useEffect(() => {
    if (hidden) return;
    let live = true;
    void Promise.all([
      orNone(api.waStatus() as Promise<WaStatus | null>, null),
      orNone(api.automationsGet(), [] as Automation[]),
      orNone(api.campaignList(), [] as CampaignView[]),
      orNone(api.growSettings() as Promise<GrowSettings | null>, null),
    ]).then(([wa, automations, campaigns, grow]) => {
      if (live) setSources({ wa, automations, campaigns, grow });
    });
    return () => {
      live = false;
    };
  }, [hidden, loyaltyOn]);
  if (hidden || !sources) return null;
  const steps = guideSteps(sources, loyaltyOn);
  const counted = steps.filter((s) => !s.optional);
  const done = counted.filter((s) => s.done).length;
  if (done === counted.length) return null;
  const hide = () => {
    try {
      localStorage.setItem(GUIDE_HIDDEN_KEY, '1');
    } catch {
      // Hidden for now all the same.
    }
    setHidden(true);
  };
  const pct = Math.round((done / counted.length) * 100);
  return (
    <section className="rounded-2xl border border-brand-200 bg-brand-50 p-4 flex flex-col gap-3" aria-label={t('guideTitle')}>
      <div className="flex items-center gap-3">
        <Rocket className="text-brand-700 shrink-0" aria-hidden="true" />
        <div className="flex-1 min-w-0">
          <h2 className="font-bold">{t('guideTitle')}</h2>
          <div className="text-sm text-ink-2">{t('guideProgress', { done, total: counted.length })}</div>
        </div>
        <button type="button" onClick={hide} className="inline-flex items-center gap-1 text-sm text-ink-2 hover:text-ink px-2 py-1 rounded-lg">
          <X size={16} aria-hidden="true" />{t('guideHide')}
        </button>
      </div>
      <div className="h-2 rounded-full bg-white overflow-hidden" role="progressbar" aria-label={t('guideTitle')} aria-valuetext={t('guideProgress', { done, total: counted.length })} aria-valuenow={pct} aria-valuemin={0} aria-valuemax={100}>
        <div className="h-full bg-brand-600" style={{ width: `${pct}%` }} />
      </div>
      <div className="grid grid-cols-2 xl:grid-cols-3 gap-2">
        {steps.map((s) => (
          <button key={s.id} type="button" disabled={s.done} onClick={() => go(s.target)}
            className={cx('rounded-xl border px-3 py-2 flex items-center gap-2 text-left bg-surface',
              s.done ? 'border-line opacity-70' : 'border-brand-200 hover:border-brand-600')}>
            {s.done ? <CheckCircle2 size={18} className="text-brand-600 shrink-0" aria-hidden="true" />
              : <Circle size={18} className="text-ink-3 shrink-0" aria-hidden="true" />}
            <span className="flex-1 min-w-0">
              <span className={cx('block font-semibold', s.done && 'line-through text-ink-3')}>
                {t(s.title)}{s.optional && <span className="font-normal text-ink-3"> ({t('guideOptional')})</span>}
              </span>
              {!s.done && <span className="block text-xs text-ink-3">{t(s.text)}</span>}
            </span>
            {!s.done && <ChevronRight size={16} className="text-ink-3 shrink-0" aria-hidden="true" />}
          </button>
        ))}
      </div>
    </section>
  );
}
