// The sizes-and-colours report: per design its stock and sales, and per
// size and colour the same, for one of the overview's periods.
import { useEffect, useState } from 'react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { formatQty } from '../core/money';
import { useToasts } from '../core/problems';
import { Card } from '../core/ui';
import { Chip } from '../catalog/widgets';
import type { SizeReportStyle } from '../core/contract';
import { OVERVIEW_PERIODS, PERIOD_KEYS, reportRange, type OverviewPeriod } from './rules';

export function SizeReportView() {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const [period, setPeriod] = useState<OverviewPeriod>('month');
  const [styles, setStyles] = useState<SizeReportStyle[] | null>(null);
  useEffect(() => {
    let live = true;
    const { fromMs, toMs } = reportRange(period, new Date());
    api.sizeReport(fromMs, toMs).then((r) => { if (live) setStyles(r); }, (e) => { if (live) toast(errorText(e), 'error'); });
    return () => { live = false; };
  }, [period, toast]);
  return (
    <div className="flex flex-col gap-3" data-view="sizes">
      <div className="flex flex-wrap gap-2">
        {OVERVIEW_PERIODS.map((p) => (
          <Chip key={p} active={period === p} onClick={() => setPeriod(p)}>{t(PERIOD_KEYS[p])}</Chip>
        ))}
      </div>
      {styles && styles.length === 0 && <p className="text-ink-3 text-sm">{t('sizesNone')}</p>}
      {styles?.map((s) => (
        <Card key={`${s.styleId}|${s.name}`} className="p-4 min-w-0">
          <div className="flex items-baseline gap-3 flex-wrap">
            <h3 className="font-bold">{s.name}</h3>
            {s.designNo && <span className="text-ink-3 text-sm">{s.designNo}</span>}
            <span className="ml-auto text-sm tabular-nums">{t('sizesStock')} {formatQty(s.stock)} · {t('sizesSold')} {formatQty(s.sold)}</span>
          </div>
          <table className="w-full text-sm tabular-nums mt-2">
            <thead className="text-ink-3 text-left">
              <tr>
                <th className="font-semibold py-1">{t('sizesSize')}</th>
                <th className="font-semibold">{t('sizesColour')}</th>
                <th className="font-semibold text-right">{t('sizesStock')}</th>
                <th className="font-semibold text-right">{t('sizesSold')}</th>
              </tr>
            </thead>
            <tbody>
              {s.cells.map((c) => (
                <tr key={c.productId} className="border-t border-line">
                  <td className="py-1">{c.size}</td>
                  <td>{c.color}</td>
                  <td className="text-right">{formatQty(c.stock)}</td>
                  <td className="text-right">{formatQty(c.sold)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </Card>
      ))}
    </div>
  );
}
