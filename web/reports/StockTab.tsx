// Stock and profit: stock totals, stock by category and slow stock, and the
// buy-versus-sell price list with a price fix for a user with `inventory`.
import { useEffect, useRef, useState } from 'react';
import { Percent } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { unitText } from '../core/notes';
import { formatQty } from '../core/money';
import { useToasts } from '../core/problems';
import { usePerms } from '../core/session';
import { Button, Card, cx } from '../core/ui';
import { Chip, Field, Modal, MoneyInput } from '../catalog/widgets';
import type { StockProfit, StockProfitRow } from './records';
import {
  LIST_LIMIT, PRICE_FILTERS, PRICE_LIST_LIMIT, SLOW_CHOICES, SLOW_DAYS_KEY, STATUS_KEYS, aboveMrp, fieldPaise, fieldText,
  marginTone, money, pct, priceList, pricePreview, readSlowDays, slowStock, type PriceFilter,
} from './rules';

const FILTER_KEYS: Record<PriceFilter, string> = { all: 'spAllRows', LOSS: 'spLoss', LOW: 'spLow', NO_COST: 'spNoCost' };
const TONES = { danger: 'text-danger-600', accent: 'text-accent-600', brand: 'text-brand-700' } as const;
const BADGES: Record<string, string> = {
  LOSS: 'bg-danger-100 text-danger-700', LOW: 'bg-accent-100 text-accent-600', GOOD: 'bg-brand-100 text-brand-800',
};

const storage = (): Storage | null => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

export function FixPricesDialog({ row, onClose, onSaved }: { row: StockProfitRow; onClose: () => void; onSaved: () => void }) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const [cost, setCost] = useState(fieldText(row.costPaise));
  const [price, setPrice] = useState(fieldText(row.pricePaise));
  const [busy, setBusy] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector<HTMLInputElement>('input')?.focus();
  }, []);
  const costPaise = fieldPaise(cost);
  const pricePaise = fieldPaise(price);
  const preview = pricePreview(costPaise, pricePaise);
  const overMrp = aboveMrp(pricePaise, row.mrpPaise);
  const save = async () => {
    if (pricePaise <= 0 || overMrp || busy) return;
    setBusy(true);
    try {
      await api.setItemPrices(row.id, costPaise, pricePaise);
      toast(t('saved'));
      onSaved();
    } catch (e) {
      toast(errorText(e), 'error');
      setBusy(false);
    }
  };
  return (
    <Modal title={row.name} label={row.name} onClose={onClose} width={420}
      footer={(
        <div className="flex justify-end gap-2">
          <Button onClick={onClose}>{t('cancel')}</Button>
          <Button variant="primary" disabled={pricePaise <= 0 || overMrp || busy} onClick={save}>{t('save')}</Button>
        </div>
      )}>
      <div ref={box} className="flex flex-col gap-3">
        <Field label={t('spBuy')}>{(id) => <MoneyInput id={id} value={cost} onChange={setCost} />}</Field>
        <div onKeyDown={(e) => { if (e.key === 'Enter') void save(); }}>
          <Field label={t('spSell')}>{(id) => <MoneyInput id={id} value={price} onChange={setPrice} />}</Field>
        </div>
        {overMrp && <p role="alert" className="rounded-lg p-2 text-sm bg-danger-100 text-danger-700">{t('spOverMrp')}</p>}
        {preview && (
          <p data-preview className={cx('rounded-lg p-2 text-sm', preview.loss ? 'bg-danger-100 text-danger-700' : 'bg-canvas text-ink-2')}>
            {t('spPreview', { profit: money(preview.profitPaise), margin: preview.margin, markup: preview.markup })}
          </p>
        )}
      </div>
    </Modal>
  );
}

export function StockProfitTab() {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const perms = usePerms();
  const [report, setReport] = useState<StockProfit | null>(null);
  const [days, setDays] = useState(() => readSlowDays(storage()));
  const [filter, setFilter] = useState<PriceFilter>('all');
  const [fixing, setFixing] = useState<StockProfitRow | null>(null);
  const [reload, setReload] = useState(0);

  useEffect(() => {
    let live = true;
    api.stockProfit().then((r) => { if (live) setReport(r); }, (e) => { if (live) toast(errorText(e), 'error'); });
    return () => { live = false; };
  }, [reload, toast]);

  const pickDays = (n: number) => {
    setDays(n);
    try {
      storage()?.setItem(SLOW_DAYS_KEY, String(n));
    } catch {
      // the threshold stays for this view
    }
  };

  if (!report) return null;
  const slow = slowStock(report.rows, days);
  const prices = priceList(report.rows, filter).slice(0, PRICE_LIST_LIMIT);
  const figures: [string, number, string?][] = [
    ['spValue', report.valuePaise], ['spSaleValue', report.saleValuePaise],
    ['spExpected', report.expectedProfitPaise, 'text-brand-700'], ['spNoCostValue', report.noCostSaleValuePaise, 'text-ink-3'],
  ];
  return (
    <div className="flex flex-col gap-4" data-view="stock">
      <div className="grid grid-cols-4 gap-3">
        {figures.map(([k, v, tone]) => (
          <Card key={k} className="p-3 min-w-0">
            <div className="text-sm text-ink-2 truncate">{t(k)}</div>
            <div className={cx('text-xl font-bold tabular-nums truncate', tone)}>{money(v)}</div>
          </Card>
        ))}
      </div>
      <div className="grid grid-cols-[1fr_1.4fr] gap-3 items-start">
        <Card className="p-4 min-w-0">
          <h2 className="font-bold mb-2">{t('spByCategory')}</h2>
          <ul className="text-sm flex flex-col gap-1">
            {report.byCategory.slice(0, LIST_LIMIT).map(([category, value, items]) => (
              <li key={category} className="flex justify-between gap-3">
                <span className="truncate">{category}<span className="text-ink-3"> · {items}</span></span>
                <span className="tabular-nums">{money(value)}</span>
              </li>
            ))}
          </ul>
        </Card>
        <Card className="p-4 min-w-0" data-card="slow">
          <div className="flex items-center gap-2 mb-2 flex-wrap">
            <h2 className="font-bold mr-auto">{t('spSlow')}</h2>
            {SLOW_CHOICES.map((n) => (
              <Chip key={n} active={days === n} onClick={() => pickDays(n)}>{t('spDays', { n })}</Chip>
            ))}
          </div>
          {slow.length === 0 ? <p className="text-sm text-ink-3">{t('spSlowNone')}</p> : (
            <ul className="text-sm flex flex-col gap-1">
              {slow.slice(0, LIST_LIMIT).map((r) => (
                <li key={r.id} className="flex justify-between gap-3">
                  <span className="truncate">{r.name}<span className="text-ink-3"> · {t('spIdle', { n: r.idleDays ?? 0 })}</span></span>
                  <span className="tabular-nums whitespace-nowrap">{formatQty(r.stock)} {unitText(r.unit, t)} · {money(Math.round(r.stock * r.costPaise))}</span>
                </li>
              ))}
            </ul>
          )}
        </Card>
      </div>
      <Card className="p-4 min-w-0" data-card="prices">
        <div className="flex items-center gap-2 mb-3 flex-wrap">
          <h2 className="font-bold mr-2">{t('spPriceList')}</h2>
          {PRICE_FILTERS.map((f) => (
            <Chip key={f} active={filter === f} onClick={() => setFilter(f)}>{t(FILTER_KEYS[f])}</Chip>
          ))}
          <span className="ml-auto text-sm text-ink-2">{t('spAvgMargin', { pct: pct(report.avgMarginPct) })}</span>
        </div>
        <table className="w-full text-sm tabular-nums table-fixed">
          <thead className="text-ink-3">
            <tr>
              <th className="text-left font-semibold py-1 w-[32%]">{t('colItem')}</th>
              <th className="text-right font-semibold">{t('spBuy')}</th>
              <th className="text-right font-semibold">{t('spSell')}</th>
              <th className="text-right font-semibold">{t('pnlMargin')}</th>
              <th className="text-right font-semibold">{t('spMarkup')}</th>
              <th className="w-[22%]" />
            </tr>
          </thead>
          <tbody>
            {prices.map((r) => (
              <tr key={r.id} className="border-t border-line" data-row={r.id}>
                <td className="py-1 truncate">{r.name}</td>
                <td className="text-right">{r.costPaise === 0 ? '\u2014' : money(r.costPaise)}</td>
                <td className="text-right">{money(r.pricePaise)}</td>
                <td className={cx('text-right', TONES[marginTone(r.marginPct)])} data-margin>{pct(r.marginPct)}</td>
                <td className="text-right">{pct(r.markupPct)}</td>
                <td className="text-right whitespace-nowrap">
                  <span className={cx('inline-block rounded-full px-2 py-0.5 text-xs font-semibold', BADGES[r.status] ?? 'bg-canvas text-ink-2')}>
                    {t(STATUS_KEYS[r.status] ?? 'spGood')}
                  </span>
                  {perms.inventory && (
                    <button type="button" aria-label={t('spFix')} title={t('spFix')} onClick={() => setFixing(r)}
                      className="ml-2 inline-flex h-7 w-7 items-center justify-center rounded-lg border border-line-strong hover:bg-canvas align-middle">
                      <Percent size={14} />
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </Card>
      {fixing && (
        <FixPricesDialog row={fixing} onClose={() => setFixing(null)}
          onSaved={() => { setFixing(null); setReload((n) => n + 1); }} />
      )}
    </div>
  );
}
