// One campaign's results and recipients, in a side panel.
import { useEffect, useState } from 'react';
import { api, errorText } from '../core/api';
import type { CampaignDetail, CampaignRecipientRow } from '../core/contract';
import { shownAt } from '../core/days';
import { useLang, useT, type Translator } from '../core/i18n';
import { formatMoney } from '../core/money';
import { Avatar, cx } from '../core/ui';
import { Drawer } from '../catalog/widgets';
import { cameBackPct } from './campaign';

export const rupees = (paise: number) => formatMoney(Math.round(paise / 100) * 100, '₹', true);

export function stateText(t: Translator, r: Pick<CampaignRecipientRow, 'outcome' | 'status'>): string {
  if (r.outcome === 'queued') {
    if (r.status === 'sent') return t('campStSent');
    if (r.status === 'failed' || r.status === 'skipped' || r.status === 'cancelled') return t('campStFailed');
    return t('campStWaiting');
  }
  return t(`campOut_${r.outcome}`) || r.outcome;
}

function Figure({ label, value, strong }: { label: string; value: string; strong?: boolean }) {
  return (
    <div className="rounded-xl border border-line p-3 min-w-0">
      <div className="text-xs text-ink-3">{label}</div>
      <div className={cx('text-xl font-bold tabular-nums', strong && 'text-brand-700')}>{value}</div>
    </div>
  );
}

export function CampaignDrawer({ campaignId, onClose, title }: { campaignId: number; onClose: () => void; title?: string }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const [detail, setDetail] = useState<CampaignDetail | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [onlyBack, setOnlyBack] = useState(false);

  useEffect(() => {
    let live = true;
    api.campaignDetail(campaignId).then(
      (d) => { if (live) { setDetail(d); setError(null); } },
      (e) => { if (live) setError(errorText(e)); },
    );
    return () => { live = false; };
  }, [campaignId]);

  const c = detail?.campaign;
  const day = (at: number) => shownAt(at, 'dayMonthYear', lang);
  const rows = (detail?.recipients ?? []).filter((r) => !onlyBack || r.cameBackAt > 0);
  const pct = c ? cameBackPct(c.results.cameBack, c.results.queued) : 0;
  return (
    <Drawer label={title || c?.name || '…'} width={620} onClose={onClose}
      header={<div className="min-w-0"><div className="truncate">{title || c?.name || '…'}</div>
        {c && <div className="text-sm font-normal text-ink-3">{t('campSentOn', { date: day(c.createdAt), n: c.windowDays })}</div>}</div>}>
      {error && <div className="rounded-lg bg-danger-50 text-danger-700 p-3">{error}</div>}
      {c && detail && (
        <div className="flex flex-col gap-4">
          <div className="grid grid-cols-2 sm:grid-cols-4 gap-2">
            <Figure label={t('campColSent')} value={String(c.results.queued)} />
            <Figure label={t('campDelivered')} value={String(c.results.sent)} />
            <Figure label={t('campColBack')} value={`${c.results.cameBack} (${pct}%)`} />
            <Figure label={t('campColRevenue')} value={rupees(c.results.revenuePaise)} strong />
          </div>
          {c.message && <div className="rounded-lg bg-canvas p-3 text-sm whitespace-pre-wrap break-words">{c.message}</div>}
          <div className="flex gap-2">
            {[false, true].map((only) => (
              <button key={String(only)} type="button" aria-pressed={onlyBack === only} onClick={() => setOnlyBack(only)}
                className={cx('h-9 px-3 rounded-full border text-sm font-semibold',
                  onlyBack === only ? 'bg-brand-600 text-white border-brand-600' : 'border-line-strong text-ink-2')}>
                {only ? t('campOnlyBack', { n: c.results.cameBack }) : t('campAllRecipients', { n: detail.recipients.length })}
              </button>
            ))}
          </div>
          {rows.length === 0 ? <div className="text-ink-3 text-center py-6">{t('campNobodyYet')}</div> : (
            <ul className="divide-y divide-line" data-recipients="">
              {rows.map((r) => (
                <li key={`${r.customerId}-${r.phone}`} className="flex items-center gap-3 py-2">
                  <Avatar name={r.name || '?'} size={36} />
                  <div className="flex-1 min-w-0">
                    <div className="font-semibold truncate">{r.name || r.phone}</div>
                    <div className="text-xs text-ink-3">{stateText(t, r)}{title && r.sentAt > 0 ? ` · ${day(r.sentAt)}` : ''}</div>
                  </div>
                  {r.cameBackAt > 0
                    ? <div className="text-right"><div className="font-bold tabular-nums">{rupees(r.spendPaise)}</div>
                      <div className="text-xs text-ink-3">{t('campCameOn', { date: day(r.cameBackAt) })}</div></div>
                    : <div className="text-xs text-ink-3">{t('campNotYet')}</div>}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </Drawer>
  );
}
