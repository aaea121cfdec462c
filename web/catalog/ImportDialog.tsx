// "Add many products": a sheet file, a pasted list or rows typed in, then
// the column step and one review grid before the import.
import { useMemo, useRef, useState } from 'react';
import { ClipboardPaste, FileSpreadsheet, Keyboard, Trash2 } from 'lucide-react';
import { api, errorText, inShell } from '../core/api';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { gstRateChoices, gstSlabs, offSlab } from '../core/money';
import { Button, cx } from '../core/ui';
import {
  blankReviewRow, isBlankRow, lostToQuestionMarks, REVIEW_SHOWN, reviewProblems, reviewRowsFromSheet, rowsFromSheet, rowsToImport,
  unvaluedLeft, type ReviewRow, type RowProblem,
} from './importRules';
import { fieldsFor, guessColumnsFromContent, matchColumns, type ColumnMap, type ImportField } from './match';
import { parsePastedText } from './paste';
import { hsnInput } from './productRules';
import type { ImportResult, SheetData } from './types';
import { ErrorLine, gstDefaultText, inputClass, Modal } from './widgets';

type Step = 'pick' | 'paste' | 'map' | 'review' | 'done';

const FIELD_LABEL: Record<ImportField, string> = {
  name: 'fName', variant: 'fVariant', price: 'fSellingPrice', mrp: 'fMrp', purchase: 'fPurchasePrice', stock: 'colStock',
  unit: 'fUnit', category: 'fCategory', barcode: 'fBarcode', gst: 'fGst', hsn: 'fHsn', sku: 'imSku', designNo: 'imDesignNo',
  size: 'imSize', color: 'imColour',
};

const PLACEHOLDER = '1. Maggi 70g - ₹14\n2. Tata Salt 1 kg  28\n3. Surf Excel 1 kg  110  120';

export function ImportDialog({ variants, onClose, onDone }: { variants: boolean; onClose: () => void; onDone: () => void }) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const [step, setStep] = useState<Step>('pick');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [source, setSource] = useState('');
  const [sheet, setSheet] = useState<SheetData | null>(null);
  const [map, setMap] = useState<ColumnMap>({});
  const [paste, setPaste] = useState('');
  const [rows, setRows] = useState<ReviewRow[]>([]);
  const [update, setUpdate] = useState(true);
  const [result, setResult] = useState<ImportResult | null>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const fields = fieldsFor(variants);

  const openSheet = (s: SheetData, label: string) => {
    setSheet(s);
    setSource(label);
    setMap(guessColumnsFromContent(s, matchColumns(s.headers, variants)));
    setError(null);
    setStep('map');
  };

  const chooseFile = async (file: File | undefined) => {
    if (!file) return;
    setBusy(true);
    setError(null);
    try {
      openSheet((await api.readSheet(file)) as SheetData, file.name);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
      if (fileRef.current) fileRef.current.value = '';
    }
  };

  const readPaste = () => {
    const s = parsePastedText(paste);
    if (s.rows.length === 0) {
      setError(t('pasteNothing'));
      return;
    }
    openSheet({ ...s, unvaluedCells: [] }, t('pasteSource'));
  };

  const sample = async () => {
    try {
      toast(t('sampleSaved', { path: String(await api.saveImportSample(variants)) }));
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };

  const importRows = useMemo(() => (sheet ? rowsFromSheet(sheet, map) : []), [sheet, map]);
  const problems = useMemo(() => reviewProblems(rows), [rows]);
  const filled = rows.filter((r) => !isBlankRow(r)).length;
  const withProblem = problems.filter(Boolean).length;
  const ready = filled - withProblem;
  const lostRows = rows.filter((r) => [r.name, r.variant, r.category].some(lostToQuestionMarks)).length;
  const unvaluedRows = rows.filter((r) => unvaluedLeft(r).length > 0).length;

  const runImport = async () => {
    setBusy(true);
    setError(null);
    try {
      const res = (await api.importProducts(rowsToImport(rows), update)) as ImportResult;
      setResult(res);
      setStep('done');
      onDone();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const back = () => {
    setError(null);
    setStep(step === 'review' && sheet ? 'map' : 'pick');
  };

  const editRow = (key: number, patch: Partial<ReviewRow>) => setRows((rs) => rs.map((r) => (r.key === key ? { ...r, ...patch } : r)));

  const footer =
    step === 'done' ? (
      <div className="flex justify-end w-full"><Button variant="primary" onClick={onClose}>{t('done')}</Button></div>
    ) : (
      <div className="flex items-center gap-2 w-full">
        {(step === 'map' || step === 'paste' || step === 'review') && <Button onClick={back}>{t('back')}</Button>}
        {step === 'review' && (
          <span className={cx('text-sm min-w-0 flex-1', withProblem ? 'text-danger-600' : 'text-ink-2')}>
            {withProblem ? t('reviewProblems', { n: withProblem }) : t('reviewReady', { n: filled })}
          </span>
        )}
        <span className={step === 'review' ? '' : 'flex-1'} />
        <Button onClick={onClose}>{t('cancel')}</Button>
        {step === 'paste' && <Button variant="primary" disabled={!paste.trim()} onClick={readPaste}>{t('pasteRead')}</Button>}
        {step === 'map' && (
          <Button variant="primary" disabled={map.name === undefined || importRows.length === 0}
            onClick={() => { setRows(reviewRowsFromSheet(sheet!, map)); setStep('review'); }}>
            {t('reviewNext', { n: importRows.length })}
          </Button>
        )}
        {step === 'review' && (
          <Button variant="primary" disabled={busy || filled === 0} onClick={() => void runImport()}>
            {busy ? t('importing') : t('importStart', { n: ready })}
          </Button>
        )}
      </div>
    );

  return (
    <Modal title={t('bulkTitle')} label={t('importTitle')} sub={source || undefined} onClose={onClose}
      width={step === 'review' || step === 'map' ? 1120 : 720}
      footer={<div className="flex flex-col gap-2 w-full"><ErrorLine text={error} />{footer}</div>}>
      {step === 'pick' && (
        <div className="flex flex-col gap-3">
          <div className="grid grid-cols-3 gap-3">
            <BigChoice icon={<FileSpreadsheet size={28} />} title={busy ? t('importReading') : t('importPick')} hint=".xlsx · .xls · .csv · .txt"
              disabled={busy} onClick={() => fileRef.current?.click()} />
            <BigChoice icon={<ClipboardPaste size={28} />} title={t('pasteList')} hint={t('pasteListHint')}
              onClick={() => { setError(null); setStep('paste'); }} />
            <BigChoice icon={<Keyboard size={28} />} title={t('typeItems')} hint={t('typeItemsHint')}
              onClick={() => {
                setSheet(null);
                setSource(t('typeSource'));
                setRows([1, 2, 3, 4, 5].map(blankReviewRow));
                setStep('review');
              }} />
          </div>
          <p className="text-sm text-ink-3">{t('importPickHint')}</p>
          {inShell && <Button className="self-start" size="sm" onClick={() => void sample()}>{t('sampleSheet')}</Button>}
          <input ref={fileRef} type="file" hidden accept=".xlsx,.xls,.xlsm,.ods,.csv,.txt" onChange={(e) => void chooseFile(e.target.files?.[0])} />
        </div>
      )}
      {step === 'paste' && (
        <div className="flex flex-col gap-2">
          <p className="text-sm text-ink-2">{t('pasteHelp')}</p>
          <textarea autoFocus aria-label={t('pasteList')} className={cx(inputClass, 'h-64 py-2 font-mono text-sm')} placeholder={PLACEHOLDER}
            value={paste} onChange={(e) => setPaste(e.target.value)} />
        </div>
      )}
      {step === 'map' && sheet && (
        <MapStep sheet={sheet} map={map} setMap={setMap} fields={fields} count={importRows.length} />
      )}
      {step === 'review' && (
        <div className="flex flex-col gap-3">
          <div className="flex items-center gap-3 flex-wrap">
            <div className="flex-1 min-w-0">
              <div className="font-bold">{t('reviewTitle')}</div>
              <div className="text-sm text-ink-3">{t('reviewHint')}</div>
            </div>
            <span className="text-sm text-ink-2">{t('reviewExisting')}</span>
            <div className="flex gap-1">
              <Button size="sm" variant={update ? 'primary' : 'secondary'} aria-pressed={update} onClick={() => setUpdate(true)}>{t('reviewUpdate')}</Button>
              <Button size="sm" variant={!update ? 'primary' : 'secondary'} aria-pressed={!update} onClick={() => setUpdate(false)}>{t('reviewSkip')}</Button>
            </div>
          </div>
          {lostRows > 0 && <FileNotice text={t('reviewLostFile', { file: source })} />}
          {unvaluedRows > 0 && <FileNotice text={t('reviewNoValueFile', { file: source, n: unvaluedRows })} />}
          <ReviewGrid rows={rows} problems={problems} onEdit={editRow} onRemove={(key) => setRows((rs) => rs.filter((r) => r.key !== key))} />
          <div className="flex items-center gap-3">
            <Button size="sm" onClick={() => setRows((rs) => [...rs, blankReviewRow(rs.length + 2)])}>{t('reviewAddRow')}</Button>
            {rows.length > REVIEW_SHOWN && <span className="text-sm text-ink-3">{t('reviewMore', { n: rows.length - REVIEW_SHOWN })}</span>}
          </div>
        </div>
      )}
      {step === 'done' && result && (
        <div className="flex flex-col gap-3">
          <div className="text-lg font-bold">{t('importDone')}</div>
          <div className="grid grid-cols-3 gap-3">
            <Count label={t('importAdded')} n={result.added} />
            <Count label={t('importUpdated')} n={result.updated} />
            <Count label={t('importSkipped')} n={result.skipped.length} warn={result.skipped.length > 0} />
          </div>
          {result.skipped.length > 0 && (
            <ul className="text-sm max-h-48 overflow-auto">
              {result.skipped.slice(0, 100).map((s) => (
                <li key={s.row} className="py-0.5"><b>{t('importRow', { n: s.row })}</b>: {s.reason}</li>
              ))}
            </ul>
          )}
        </div>
      )}
    </Modal>
  );
}

function FileNotice({ text }: { text: string }) {
  return <div data-testid="file-notice" className="text-sm text-amber-800 bg-amber-50 rounded-lg px-3 py-2 break-words">{text}</div>;
}

function BigChoice({ icon, title, hint, onClick, disabled }: { icon: React.ReactNode; title: string; hint: string; onClick: () => void; disabled?: boolean }) {
  return (
    <button type="button" disabled={disabled} onClick={onClick}
      className="flex flex-col items-center justify-center gap-2 text-center rounded-2xl border-2 border-dashed border-line-strong p-5 hover:border-brand-600 hover:bg-brand-50 disabled:opacity-50">
      <span className="text-brand-600">{icon}</span>
      <span className="font-bold break-words">{title}</span>
      <span className="text-sm text-ink-3 break-words">{hint}</span>
    </button>
  );
}

function Count({ label, n, warn }: { label: string; n: number; warn?: boolean }) {
  return (
    <div className={cx('rounded-xl p-3', warn ? 'bg-amber-50 text-amber-800' : 'bg-canvas')}>
      <div className="text-2xl font-bold tabular-nums">{n}</div>
      <div className="text-sm">{label}</div>
    </div>
  );
}

function MapStep({ sheet, map, setMap, fields, count }: {
  sheet: SheetData;
  map: ColumnMap;
  setMap: (m: ColumnMap) => void;
  fields: ImportField[];
  count: number;
}) {
  const t = useT();
  const headerName = (h: string, i: number) => (h.trim() ? h : `#${i + 1}`);
  const sampleOf = (c: number) => sheet.rows.map((r) => String(r[c] ?? '').trim()).find(Boolean) ?? '';
  const mapped = new Set(Object.values(map));
  const fieldAt = (c: number) => fields.find((f) => map[f] === c);
  const preview = sheet.rows.slice(0, 12);
  return (
    <div className="grid grid-cols-[320px_minmax(0,1fr)] gap-5 min-h-0">
      <div className="flex flex-col gap-2 min-w-0">
        <div className="font-bold">{t('importColumns')}</div>
        <div className="text-sm text-ink-3">{t('importColumnsHint')}</div>
        {fields.map((f) => (
          <label key={f} className="grid grid-cols-[110px_minmax(0,1fr)] items-center gap-2 text-sm">
            <span className="font-semibold text-ink-2 break-words">{t(FIELD_LABEL[f])}{f === 'name' ? ' *' : ''}</span>
            <span className="min-w-0">
              <select className={cx(inputClass, 'h-9 text-sm')} value={map[f] ?? ''} aria-label={t(FIELD_LABEL[f])}
                onChange={(e) => {
                  const next = { ...map };
                  if (e.target.value === '') delete next[f];
                  else next[f] = Number(e.target.value);
                  setMap(next);
                }}>
                <option value="">{t('fieldNone')}</option>
                {sheet.headers.map((h, i) => <option key={i} value={i}>{headerName(h, i)}</option>)}
              </select>
              {map[f] !== undefined && <span className="block text-xs text-ink-3 truncate">{sampleOf(map[f]!)}</span>}
            </span>
          </label>
        ))}
      </div>
      <div className="flex flex-col gap-2 min-w-0">
        <div className="flex items-baseline gap-2">
          <span className="font-bold">{t('importPreview')}</span>
          <span className="text-sm text-ink-3">{t('importRowsFound', { n: sheet.totalRows })}</span>
        </div>
        <div className="overflow-auto border border-line rounded-xl max-h-[420px]">
          <table className="text-sm w-full">
            <thead className="bg-canvas sticky top-0">
              <tr>
                {sheet.headers.map((h, i) => {
                  const f = fieldAt(i);
                  return (
                    <th key={i} className="text-left px-2 py-1 whitespace-nowrap">
                      {f && <span data-testid="map-badge" className="mr-1 rounded bg-brand-100 text-brand-800 px-1 text-xs">{t(FIELD_LABEL[f])}</span>}
                      {headerName(h, i)}
                    </th>
                  );
                })}
              </tr>
            </thead>
            <tbody>
              {preview.map((r, ri) => (
                <tr key={ri} className="border-t border-line">
                  {sheet.headers.map((_, ci) => (
                    <td key={ci} className={cx('px-2 py-1 whitespace-nowrap max-w-[220px] truncate', mapped.has(ci) ? 'text-ink' : 'text-ink-3')}>{r[ci] ?? ''}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        {sheet.totalRows > sheet.rows.length && <div className="text-sm text-ink-2">{t('importTooMany', { n: sheet.rows.length })}</div>}
        {map.name === undefined ? (
          <div className="text-sm text-danger-600 bg-danger-50 rounded-lg px-3 py-2">{t('importNeedName')}</div>
        ) : map.price === undefined ? (
          <div className="text-sm text-amber-800 bg-amber-50 rounded-lg px-3 py-2">{t('importNoPrice')}</div>
        ) : null}
        <span className="sr-only">{count}</span>
      </div>
    </div>
  );
}

const COLS: { key: keyof ReviewRow; label: string; money?: boolean; width: string }[] = [
  { key: 'name', label: 'fName', width: 'minmax(140px,2fr)' },
  { key: 'variant', label: 'fVariant', width: 'minmax(70px,1fr)' },
  { key: 'price', label: 'fSellingPrice', money: true, width: '80px' },
  { key: 'mrp', label: 'fMrp', money: true, width: '72px' },
  { key: 'purchase', label: 'fPurchasePrice', money: true, width: '80px' },
  { key: 'stock', label: 'colStock', money: true, width: '64px' },
  { key: 'unit', label: 'fUnit', width: '64px' },
  { key: 'category', label: 'fCategory', width: 'minmax(70px,1fr)' },
  { key: 'barcode', label: 'fBarcode', width: 'minmax(100px,1fr)' },
  { key: 'hsn', label: 'fHsn', width: '76px' },
];
const TEMPLATE = `32px ${COLS.map((c) => c.width).join(' ')} 76px 32px`;

function ReviewGrid({ rows, problems, onEdit, onRemove }: {
  rows: ReviewRow[];
  problems: (RowProblem | null)[];
  onEdit: (key: number, patch: Partial<ReviewRow>) => void;
  onRemove: (key: number) => void;
}) {
  const t = useT();
  return (
    <div className="overflow-auto border border-line rounded-xl max-h-[380px]">
      <div className="grid gap-1 px-2 py-1 bg-canvas sticky top-0 z-10 text-xs font-semibold text-ink-3" style={{ gridTemplateColumns: TEMPLATE }}>
        <span>#</span>
        {COLS.map((c) => <span key={c.key} className="break-words leading-tight">{t(c.label)}{c.key === 'name' ? ' *' : ''}</span>)}
        <span className="break-words leading-tight">{t('fGst')}</span>
        <span />
      </div>
      {rows.slice(0, REVIEW_SHOWN).map((r, i) => {
        const problem = problems[i];
        const why = problem === 'reviewNoValue'
          ? t(problem, { fields: unvaluedLeft(r).map((f) => t(FIELD_LABEL[f])).join(', ') })
          : problem && t(problem);
        return (
          <div key={r.key} data-testid="review-row" title={why || undefined}
            className={cx('grid gap-1 px-2 py-1 items-start border-t border-line', problem && 'bg-danger-50')} style={{ gridTemplateColumns: TEMPLATE }}>
            <span className="text-xs text-ink-3 pt-2 tabular-nums">{i + 1}</span>
            {COLS.map((c) => (
              <div key={c.key} className="min-w-0">
                <input aria-label={`${t(c.label)} ${i + 1}`} inputMode={c.money ? 'decimal' : undefined}
                  className={cx(inputClass, 'h-8 px-2 text-sm', c.money && 'text-right', c.key === 'name' && problem === 'reviewNeedName' && 'border-danger-500')}
                  value={String(r[c.key] ?? '')}
                  onChange={(e) => onEdit(r.key, { [c.key]: c.key === 'hsn' ? hsnInput(e.target.value) : e.target.value })} />
                {c.key === 'name' && why && <div className="text-xs text-danger-600 break-words">{why}</div>}
              </div>
            ))}
            <GstCell rate={r.gstRate} label={`${t('fGst')} ${i + 1}`} onChange={(gstRate) => onEdit(r.key, { gstRate })} />
            <button type="button" aria-label={t('remove')} title={t('remove')} onClick={() => onRemove(r.key)} className="h-8 flex items-center justify-center text-ink-3 hover:text-danger-600">
              <Trash2 size={16} />
            </button>
          </div>
        );
      })}
    </div>
  );
}

function GstCell({ rate, label, onChange }: { rate: number | null; label: string; onChange: (rate: number | null) => void }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const old = rate !== null && offSlab(rate);
  return (
    <div className="min-w-0">
      <select aria-label={label} aria-invalid={old} title={old ? t('reviewOffSlab', { rates: gstSlabs.map((r) => `${r}%`).join(', ') }) : undefined}
        className={cx(inputClass, 'h-8 px-1 text-sm', old && 'ring-2 ring-amber-400')}
        value={rate === null ? '' : String(rate)} onChange={(e) => onChange(e.target.value === '' ? null : Number(e.target.value))}>
        <option value="">{gstDefaultText(t, shop)}</option>
        {gstRateChoices(rate).map((r) => <option key={r} value={String(r)}>{`${r}%`}</option>)}
      </select>
      {old && <div className="text-xs text-amber-800 truncate">{t('reviewOffSlabShort')}</div>}
    </div>
  );
}
