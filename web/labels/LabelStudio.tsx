// The label studio: pick products and copies, choose A4 sheets or the label
// printer, and print. Products without a barcode get a store barcode first.
import { useEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Minus, Plus, X } from 'lucide-react';
import { api, errorText } from '../core/api';
import { inWindow } from '../core/shell';
import type { ProductRow } from '../core/contract';
import { useModal } from '../core/modal';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { Button, cx } from '../core/ui';
import { printMarked } from '../printing/InvoiceDialog';
import { LabelCard, LabelSheetPages } from './LabelCard';
import {
  clampCopies, labelName, labelSheets, labelTextImage, labelWidthMm, pagesFor, sheetOf, storeChoices, storedOptions,
  storedTarget, type LabelData, type LabelOptions, type LabelTarget,
} from './labels';

/** A product as the studio lists it. */
export type StudioProduct = Pick<ProductRow, 'id' | 'name' | 'variant' | 'barcode' | 'pricePaise' | 'mrpPaise' | 'stock'>;

interface Picked {
  p: StudioProduct;
  copies: number;
}

const SAMPLE: Omit<LabelData, 'shop'> = { name: 'Cotton Shirt CS-104 L / Blue', price: 79900, mrp: 99900, code: '2000000000015' };

/** The new barcodes as [id, code] pairs, whichever form the core answers. */
function pairsOf(answer: unknown): [number, string][] {
  if (!Array.isArray(answer)) return [];
  return answer.flatMap((a): [number, string][] => {
    if (Array.isArray(a)) return [[Number(a[0]), String(a[1])]];
    if (a && typeof a === 'object') {
      const o = a as Record<string, unknown>;
      return [[Number(o.id ?? o.first), String(o.barcode ?? o.second ?? '')]];
    }
    return [];
  });
}

/** A preselected product may bring copies of its own, as a stock-in of several sizes does. */
export type StudioPick = StudioProduct & { copies?: number };

export function LabelStudio({ onClose, preselected, copies = 1 }: { onClose: () => void; preselected?: StudioPick[]; copies?: number }) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const shopName = useShop((s) => s.shop?.name ?? '');
  const [query, setQuery] = useState('');
  const [noBarcodeOnly, setNoBarcodeOnly] = useState(!preselected?.length);
  const [rows, setRows] = useState<StudioProduct[]>([]);
  const [picked, setPicked] = useState<Picked[]>(() => (preselected ?? []).map(({ copies: own, ...p }) => ({ p, copies: clampCopies(own ?? copies) })));
  const [target, setTarget] = useState<LabelTarget>(storedTarget);
  const [options, setOptions] = useState<LabelOptions>(storedOptions);
  const [busy, setBusy] = useState(false);
  const [printing, setPrinting] = useState<LabelData[] | null>(null);
  const searchNo = useRef(0);

  useEffect(() => {
    const no = ++searchNo.current;
    const timer = setTimeout(() => {
      api.listProducts({ query, category: '', lowStock: false, offset: 0, limit: 300 }).then(
        (page) => {
          if (no === searchNo.current) setRows(((page as { rows?: StudioProduct[] })?.rows ?? []));
        },
        () => no === searchNo.current && setRows([]),
      );
    }, 120);
    return () => clearTimeout(timer);
  }, [query]);

  const dialogBox = useRef<HTMLDivElement>(null);
  useModal(dialogBox, onClose);

  useEffect(() => storeChoices(target, options), [target, options]);

  const shown = noBarcodeOnly ? rows.filter((r) => !r.barcode) : rows;
  const total = picked.reduce((n, x) => n + x.copies, 0);
  const missing = picked.filter((x) => !x.p.barcode).length;
  const sheet = sheetOf(target);
  const isPicked = (id: number) => picked.some((x) => x.p.id === id);
  const toggle = (p: StudioProduct) =>
    setPicked((all) => (all.some((x) => x.p.id === p.id) ? all.filter((x) => x.p.id !== p.id) : [...all, { p, copies: 1 }]));
  const setCopies = (id: number, n: number) =>
    setPicked((all) => all.map((x) => (x.p.id === id ? { ...x, copies: clampCopies(n) } : x)));
  const dataOf = (p: StudioProduct): LabelData => ({
    shop: shopName, name: labelName(p.name, p.variant), price: p.pricePaise, mrp: p.mrpPaise, code: p.barcode,
  });
  const labels = useMemo(() => picked.flatMap((x) => Array.from({ length: x.copies }, () => dataOf(x.p))),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [picked, shopName]);
  const first = picked.length ? dataOf(picked[0].p) : { shop: shopName, ...SAMPLE };

  const print = async () => {
    setBusy(true);
    try {
      let list = picked;
      const without = list.filter((x) => !x.p.barcode).map((x) => x.p.id);
      if (without.length) {
        const made = new Map(pairsOf(await api.assignBarcodes(without)));
        const fill = (p: StudioProduct) => (made.has(p.id) ? { ...p, barcode: made.get(p.id)! } : p);
        list = list.map((x) => ({ ...x, p: fill(x.p) }));
        setPicked(list);
        setRows((r) => r.map(fill));
        toast(t('barcodesMade', { n: made.size }));
      }
      if (target === 'PRINTER') {
        const settings = (await api.labelSettings()) as { size?: string };
        const width = labelWidthMm(settings?.size ?? '');
        const jobs = await Promise.all(list.map(async (x) => ({
          productId: x.p.id, copies: x.copies, textImage: await labelTextImage(x.p.name, x.p.variant, width),
        })));
        const done = await api.printLabels(jobs);
        toast(t('studioLabelsSent', { n: done.labels }));
      } else {
        setPrinting(list.flatMap((x) => Array.from({ length: x.copies }, () => dataOf(x.p))));
        printMarked('printing-labels', '@page { size: A4; margin: 0; }', 150, () => setPrinting(null));
      }
    } catch (e) {
      toast(errorText(e), 'error');
    } finally {
      setBusy(false);
    }
  };

  const setOption = (k: keyof LabelOptions, v: boolean) => setOptions((o) => ({ ...o, [k]: v }));
  const optionKeys: [keyof LabelOptions, string][] = [
    ['shop', 'labelShowShop'], ['name', 'labelShowName'], ['price', 'labelShowPrice'], ['mrp', 'labelShowMrp'], ['code', 'labelShowCode'],
  ];
  if (target !== 'PRINTER') optionKeys.push(['border', 'labelShowBorder']);

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={dialogBox} tabIndex={-1} role="dialog" aria-modal aria-label={t('studioLabelStudio')} className="outline-none flex max-h-full w-full max-w-[1240px] flex-col overflow-hidden rounded-2xl bg-surface shadow-xl">
        <div className="flex items-center justify-between border-b border-line px-5 py-3">
          <h2 className="text-lg font-bold">{t('studioLabelStudio')}</h2>
          <Button variant="ghost" size="sm" aria-label={t('printClose')} onClick={onClose} icon={<X size={18} />} />
        </div>
        <div className="flex min-h-0 flex-1 gap-4 overflow-hidden p-4">
          <div className="flex w-[380px] shrink-0 flex-col gap-2 min-h-0">
            <input
              className="h-10 rounded-lg border border-line-strong bg-surface px-3 text-base" placeholder={t('labelSearchHint')}
              value={query} onChange={(e) => setQuery(e.target.value)} data-scan-target
            />
            <div className="flex flex-wrap items-center gap-2">
              <Button size="sm" variant={noBarcodeOnly ? 'primary' : 'secondary'} onClick={() => setNoBarcodeOnly(true)}>{t('labelNoBarcodeOnly')}</Button>
              <Button size="sm" variant={!noBarcodeOnly ? 'primary' : 'secondary'} onClick={() => setNoBarcodeOnly(false)}>{t('labelAll')}</Button>
              <Button size="sm" variant="ghost" onClick={() => setPicked((all) => [...all, ...shown.filter((r) => !all.some((x) => x.p.id === r.id)).map((p) => ({ p, copies: 1 }))])}>
                {t('labelPickAll')}
              </Button>
            </div>
            <div className="min-h-0 flex-1 overflow-y-auto rounded-xl border border-line">
              {shown.length === 0 ? (
                <p className="p-4 text-sm text-ink-3">{noBarcodeOnly ? t('labelAllHaveBarcodes') : t('labelNoProducts')}</p>
              ) : shown.map((r) => {
                const pick = picked.find((x) => x.p.id === r.id);
                return (
                  <div key={r.id} className={cx('flex items-center gap-2 border-b border-line px-3 py-2', pick && 'bg-brand-50')}>
                    <input type="checkbox" className="h-5 w-5 shrink-0" checked={isPicked(r.id)} onChange={() => toggle(r)} aria-label={labelName(r.name, r.variant)} />
                    <div className="min-w-0 flex-1">
                      <div className="break-words font-semibold">{labelName(r.name, r.variant)}</div>
                      <div className="truncate text-xs text-ink-3">{r.barcode || t('labelWillGetBarcode')}</div>
                    </div>
                    {pick ? (
                      <div className="flex shrink-0 items-center gap-1">
                        <Button size="sm" variant="ghost" aria-label="-1" icon={<Minus size={14} />} onClick={() => setCopies(r.id, pick.copies - 1)} />
                        <input
                          className="h-8 w-12 rounded border border-line-strong text-center" inputMode="numeric" aria-label={t('studioLabelsTotal')}
                          value={pick.copies} onChange={(e) => setCopies(r.id, Number(e.target.value.replace(/\D/g, '')) || 1)}
                        />
                        <Button size="sm" variant="ghost" aria-label="+1" icon={<Plus size={14} />} onClick={() => setCopies(r.id, pick.copies + 1)} />
                      </div>
                    ) : null}
                  </div>
                );
              })}
            </div>
            <div className="flex flex-wrap items-center gap-2 text-sm">
              <span className="flex-1">{t('labelPickedSummary', { items: picked.length, labels: total })}</span>
              <Button size="sm" onClick={() => setPicked((all) => all.map((x) => ({ ...x, copies: clampCopies(Math.floor(x.p.stock)) })))}>{t('labelCopiesStock')}</Button>
              <Button size="sm" variant="ghost" onClick={() => setPicked([])}>{t('labelClear')}</Button>
            </div>
          </div>
          <div className="flex min-w-0 flex-1 flex-col gap-3 overflow-y-auto">
            <div className="flex flex-wrap gap-2">
              {labelSheets.map((s) => (
                <Button key={s.id} size="sm" variant={target === s.id ? 'primary' : 'secondary'} onClick={() => setTarget(s.id)}>
                  {t('labelTargetSheet', { n: s.cols * s.rows, size: `${s.w}×${s.h}` })}
                </Button>
              ))}
              <Button size="sm" variant={target === 'PRINTER' ? 'primary' : 'secondary'} onClick={() => setTarget('PRINTER')}>{t('labelTargetPrinter')}</Button>
            </div>
            <div className="flex flex-wrap gap-x-4 gap-y-1">
              {optionKeys.map(([k, key]) => (
                <label key={k} className="flex items-center gap-2 text-sm">
                  <input type="checkbox" className="h-4 w-4" checked={options[k]} onChange={(e) => setOption(k, e.target.checked)} />
                  {t(key)}
                </label>
              ))}
            </div>
            <div className="flex flex-wrap items-start gap-4">
              <div>
                <div className="mb-1 text-sm font-semibold text-ink-2">{t('labelPreview')}</div>
                {sheet ? <LabelCard label={first} w={sheet.w} h={sheet.h} options={options} />
                  : <LabelCard label={first} w={50} h={25} options={{ ...options, border: true }} />}
              </div>
              {sheet ? (
                <div>
                  <div className="mb-1 text-sm text-ink-2">{t('labelSheetPreview', { pages: pagesFor(labels.length, sheet) })}</div>
                  <div style={{ zoom: 0.3, boxShadow: '0 0 0 1px #ccc' }}>
                    <LabelSheetPages labels={labels.length ? labels : [first]} sheet={sheet} options={options} pageLimit={1} />
                  </div>
                </div>
              ) : (
                <p className="max-w-xs text-sm text-ink-3">{t('labelPrinterPreviewNote')}</p>
              )}
            </div>
          </div>
        </div>
        <div className="flex items-center justify-between gap-3 border-t border-line px-5 py-3">
          <p className="min-w-0 text-sm text-ink-3">
            {missing ? t('labelMissingNote', { n: missing }) : sheet ? t(inWindow ? 'invoicePdfHintWindow' : 'invoicePdfHint') : ''}
          </p>
          <Button variant="primary" disabled={busy || total === 0} onClick={() => void print()}>{t('labelPrintN', { n: total })}</Button>
        </div>
      </div>
      {printing && sheet
        ? createPortal(
          <div className="print-labels" style={{ position: 'fixed', left: -100000, top: 0 }}>
            <LabelSheetPages labels={printing} sheet={sheet} options={options} />
          </div>,
          document.body,
        )
        : null}
    </div>
  );
}
