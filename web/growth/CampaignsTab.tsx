// The campaigns sent so far, with their totals; a row opens its results.
import { useEffect, useState } from 'react';
import { Loader2, Megaphone, Plus } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { CampaignView } from '../core/contract';
import { shownAt } from '../core/days';
import { useLang, useT, type Translator } from '../core/i18n';
import { Button, Card } from '../core/ui';
import { cameBackPct } from './campaign';
import { CampaignDrawer, rupees } from './CampaignDrawer';
import { segmentOf } from './segments';

export function audienceLabel(t: Translator, audience: string): string {
  if (audience === '') return t('campAllCustomers');
  if (audience === 'birthday') return t('growBirthdayWeek');
  const seg = segmentOf(audience);
  return seg ? t(seg.label) : audience;
}

function Total({ label, value }: { label: string; value: string }) {
  return (
    <Card className="p-4 min-w-0">
      <div className="text-sm text-ink-3">{label}</div>
      <div className="text-2xl font-bold tabular-nums">{value}</div>
    </Card>
  );
}

export function CampaignsTab({ onNew, refresh }: { onNew: () => void; refresh: number }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const [list, setList] = useState<CampaignView[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState<number | null>(null);

  useEffect(() => {
    let live = true;
    setList(null);
    api.campaignList().then(
      (l) => { if (live) { setList(l ?? []); setError(null); } },
      (e) => { if (live) setError(errorText(e)); },
    );
    return () => { live = false; };
  }, [refresh]);

  const sum = (f: (c: CampaignView) => number) => (list ?? []).reduce((s, c) => s + f(c), 0);
  return (
    <div className="flex flex-col gap-4" data-tab="campaigns">
      <div className="flex items-start gap-3 flex-wrap">
        <div className="flex-1 min-w-[16rem]">
          <h2 className="text-xl font-bold">{t('campTitle')}</h2>
          <p className="text-ink-3 text-sm">{t('campSubtitle')}</p>
        </div>
        <Button variant="primary" onClick={onNew}><Plus size={18} />{t('campNew')}</Button>
      </div>
      {error ? <div className="rounded-lg bg-danger-50 text-danger-700 p-3">{error}</div>
        : list === null ? <div className="flex items-center gap-2 text-ink-3"><Loader2 className="animate-spin" size={18} />{t('growLoading')}</div>
        : (
          <>
            <div className="grid grid-cols-1 sm:grid-cols-3 gap-3">
              <Total label={t('campTotalSent')} value={String(sum((c) => c.results.queued))} />
              <Total label={t('campTotalBack')} value={String(sum((c) => c.results.cameBack))} />
              <Total label={t('campTotalRevenue')} value={rupees(sum((c) => c.results.revenuePaise))} />
            </div>
            {list.length === 0 ? (
              <Card className="p-6 flex flex-col gap-3 items-start" data-campaigns="none">
                <Megaphone className="text-brand-600" size={36} />
                <h3 className="text-lg font-bold">{t('campEmptyTitle')}</h3>
                <p className="text-ink-2 max-w-2xl">{t('campEmptyText')}</p>
                <ol className="flex flex-col gap-2">
                  {['campHow1', 'campHow2', 'campHow3'].map((k, i) => (
                    <li key={k} className="flex gap-2 items-start"><span className="w-6 h-6 shrink-0 rounded-full bg-brand-50 text-brand-700 text-sm font-bold inline-flex items-center justify-center">{i + 1}</span>{t(k)}</li>
                  ))}
                </ol>
                <Button variant="primary" onClick={onNew}>{t('campFirst')}</Button>
              </Card>
            ) : (
              <Card className="overflow-x-auto">
                <table className="w-full text-sm" data-campaigns="list">
                  <thead className="text-left text-ink-3">
                    <tr>{['campColName', 'campColWho', 'campColSent', 'campColBack', 'campColRevenue'].map((k) => <th key={k} className="px-4 py-2 font-semibold">{t(k)}</th>)}</tr>
                  </thead>
                  <tbody>
                    {list.map((c) => {
                      const r = c.results;
                      const waiting = r.queued - r.sent - r.failed;
                      return (
                        <tr key={c.id} tabIndex={0} className="border-t border-line cursor-pointer hover:bg-canvas focus:bg-canvas outline-none"
                          onClick={() => setOpen(c.id)} onKeyDown={(e) => { if (e.key === 'Enter') setOpen(c.id); }}>
                          <td className="px-4 py-2"><div className="font-semibold">{c.name}</div><div className="text-xs text-ink-3">{shownAt(c.createdAt, 'dayMonthYear', lang)}</div></td>
                          <td className="px-4 py-2">{audienceLabel(t, c.audience)}</td>
                          <td className="px-4 py-2 tabular-nums" data-sent="">
                            <div>{r.queued}</div>
                            {waiting > 0 && <div className="text-xs text-ink-3">{t('campStillSending', { n: waiting })}</div>}
                            {r.failed > 0 && <div className="text-xs text-danger-700">{t('campNotDelivered', { n: r.failed })}</div>}
                          </td>
                          <td className="px-4 py-2 tabular-nums">{r.cameBack} ({cameBackPct(r.cameBack, r.queued)}%)</td>
                          <td className="px-4 py-2 tabular-nums">{rupees(r.revenuePaise)}</td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              </Card>
            )}
          </>
        )}
      {open !== null && <CampaignDrawer campaignId={open} onClose={() => setOpen(null)} />}
    </div>
  );
}
