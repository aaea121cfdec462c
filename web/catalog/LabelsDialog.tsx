// Prints barcode labels for a few items, with the copies of each, on the
// label printer; or hands them to the label studio for A4 sheets.
import { useEffect, useState } from 'react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { Button } from '../core/ui';
import { LabelStudio } from '../labels/LabelStudio';
import { labelTextImage } from './labelImage';
import type { LabelItem } from './styleRules';
import { ErrorLine, Modal } from './widgets';

const MAX_COPIES = 500;
const clampCopies = (n: number) => Math.min(MAX_COPIES, Math.max(0, Math.floor(n + 0.5)));

export function labelWidthMm(size: string): number {
  const w = Number(size.split('x')[0]);
  return Number.isFinite(w) && w > 0 ? w : 50;
}

export function LabelsDialog({ items, onClose }: { items: LabelItem[]; onClose: () => void }) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const [copies, setCopies] = useState(() => items.map((i) => clampCopies(i.copies)));
  const [printer, setPrinter] = useState<string | null>(null);
  const [widthMm, setWidthMm] = useState(50);
  const [error, setError] = useState<string | null>(null);
  const [printing, setPrinting] = useState(false);
  const [sheets, setSheets] = useState(false);

  useEffect(() => {
    api.labelSettings().then(
      (s) => {
        setPrinter(s.printer ?? '');
        setWidthMm(labelWidthMm(s.size ?? ''));
      },
      () => setPrinter(''),
    );
  }, []);

  const total = items.reduce((sum, it, i) => sum + (it.barcode ? copies[i] : 0), 0);
  const setAt = (i: number, n: number) => setCopies((c) => c.map((v, j) => (j === i ? clampCopies(n) : v)));

  const print = async () => {
    setPrinting(true);
    setError(null);
    try {
      const jobs = [];
      for (const [i, it] of items.entries()) {
        if (!it.barcode || copies[i] <= 0) continue;
        jobs.push({ productId: it.productId, copies: copies[i], textImage: await labelTextImage(it.name, it.variant, widthMm) });
      }
      const res = await api.printLabels(jobs);
      toast(t('labelsSent', { n: res.labels }));
      onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setPrinting(false);
    }
  };

  if (sheets) {
    const picks = items.flatMap((it, i) => (copies[i] > 0 ? [{
      id: it.productId, name: it.name, variant: it.variant, barcode: it.barcode, pricePaise: it.pricePaise, mrpPaise: it.mrpPaise,
      stock: it.stock, copies: copies[i],
    }] : []));
    return <LabelStudio preselected={picks} onClose={onClose} />;
  }

  return (
    <Modal title={t('printLabels')} label={t('printLabels')} onClose={onClose} width={520}
      footer={
        <div className="flex flex-col gap-2 w-full">
          {printer === '' && <div className="text-sm text-amber-800 bg-amber-50 rounded-lg px-3 py-2">{t('labelNoPrinter')}</div>}
          <ErrorLine text={error} />
          <div className="flex items-center gap-2">
            <span className="flex-1 text-sm font-semibold">{t('labelsTotal', { n: total })}</span>
            <Button onClick={onClose}>{t('cancel')}</Button>
            <Button variant={printer === '' ? 'primary' : 'secondary'} disabled={copies.every((n) => n === 0)} onClick={() => setSheets(true)}>{t('labelA4Sheets')}</Button>
            {printer !== '' && <Button variant="primary" disabled={total === 0 || printing || !printer} onClick={() => void print()}>{t('print')}</Button>}
          </div>
        </div>
      }>
      <ul className="flex flex-col">
        {items.map((it, i) => (
          <li key={`${it.productId}-${i}`} className="flex items-center gap-3 py-2 border-b border-line last:border-0">
            <div className="flex-1 min-w-0">
              <div className="font-semibold truncate">{it.name}</div>
              <div className="text-sm text-ink-3 truncate">{[it.variant, it.barcode || t('labelNoBarcode')].filter(Boolean).join(' · ')}</div>
            </div>
            {it.barcode && (
              <div className="flex items-center gap-1 shrink-0">
                <Button size="sm" aria-label="-1" onClick={() => setAt(i, copies[i] - 1)}>-1</Button>
                <input aria-label={`${it.name} ${it.variant}`.trim()} className="w-16 h-9 rounded-lg border border-line-strong bg-surface text-center tabular-nums outline-none focus:border-brand-600" inputMode="numeric"
                  value={String(copies[i])} onFocus={(e) => e.target.select()}
                  onChange={(e) => setAt(i, Number(e.target.value.replace(/\D/g, '') || 0))} />
                <Button size="sm" aria-label="+1" onClick={() => setAt(i, copies[i] + 1)}>+1</Button>
              </div>
            )}
          </li>
        ))}
      </ul>
    </Modal>
  );
}
