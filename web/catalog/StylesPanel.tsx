// Designs (styles) of a clothing or footwear shop: the list, the editor with
// its sizes × colours grid, and goods arrived per size and colour.
import { useEffect, useRef, useState } from 'react';
import { Pencil, Plus, Tag, X, PackagePlus } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useFirstFocus } from '../core/frame';
import { useT } from '../core/i18n';
import { formatMoney, formatQty } from '../core/money';
import { useToasts } from '../core/problems';
import { usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { useSync } from '../core/sync';
import { Avatar, Button, cx } from '../core/ui';
import { kindProfile } from './profile';
import {
  addChips, cellKey, emptyStyleForm, gridAxes, gridQtyInput, gridSize, joinParts, purchaseTotal, styleTitle, toggleColour,
  variantLabel, variantLabels, variantsByCell, type LabelItem, type StyleDetail, type StyleForm, type StyleRow, type StyleVariant,
} from './styleRules';
import type { SupplierLite } from './types';
import { paiseToInput, parseRupees } from './values';
import { hsnInput } from './productRules';
import { LabelsDialog } from './LabelsDialog';
import { Ask, Chip, Drawer, ErrorLine, Field, GstChips, inputClass, Modal, MoneyInput, SearchBox, useCtrlS } from './widgets';

export function StylesPanel({ categories, onChanged, newDesign }: { categories: string[]; onChanged: () => void; newDesign: number }) {
  const t = useT();
  const inventory = usePerms().inventory;
  const syncVersion = useSync((s) => s.version);
  const [query, setQuery] = useState('');
  const [rows, setRows] = useState<StyleRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [reload, setReload] = useState(0);
  const [editor, setEditor] = useState<{ id: number | null } | null>(null);
  const [stockIn, setStockIn] = useState<number | null>(null);
  const [labels, setLabels] = useState<LabelItem[] | null>(null);
  const latest = useRef(0);

  useEffect(() => {
    if (newDesign > 0) setEditor({ id: null });
  }, [newDesign]);
  useEffect(() => {
    const ticket = ++latest.current;
    setLoading(true);
    const timer = setTimeout(() => {
      api.listStyles(query).then(
        (r) => {
          if (ticket !== latest.current) return;
          setRows(r);
          setLoading(false);
        },
        () => ticket === latest.current && setLoading(false),
      );
    }, 120);
    return () => clearTimeout(timer);
  }, [query, reload, syncVersion]);

  const changed = () => {
    setReload((n) => n + 1);
    onChanged();
  };
  const openLabels = async (id: number) => {
    try {
      setLabels(variantLabels(await api.getStyle(id)));
    } catch (e) {
      useToasts.getState().show(errorText(e), 'error');
    }
  };
  const onStocked = (items: LabelItem[]) => {
    setStockIn(null);
    setLabels(items);
    if (editor?.id != null) {
      const id = editor.id;
      setEditor(null);
      setTimeout(() => setEditor({ id }), 0);
    }
    changed();
  };

  const grid = 'grid grid-cols-[minmax(0,1fr)_130px_110px_90px_380px] items-center gap-3';
  return (
    <div className="flex-1 min-h-0 flex flex-col gap-3 p-5">
      <div className="flex items-center gap-2">
        <SearchBox value={query} onChange={setQuery} placeholder={t('searchStylesHint')} />
        {inventory && <Button variant="primary" icon={<Plus size={18} />} onClick={() => setEditor({ id: null })}>{t('addStyle')}</Button>}
      </div>
      <div className="flex-1 min-h-0 overflow-auto bg-surface rounded-2xl border border-line">
        {!loading && rows.length === 0 ? (
          <div className="h-full flex flex-col items-center justify-center gap-3 p-8 text-center">
            {query ? <p className="text-ink-2">{t('noMatch', { q: query })}</p> : (
              <>
                <p className="text-lg font-bold">{t('noStyles')}</p>
                <p className="text-ink-3 max-w-md">{t('noStylesText')}</p>
                {inventory && <Button variant="primary" icon={<Plus size={18} />} onClick={() => setEditor({ id: null })}>{t('addStyle')}</Button>}
              </>
            )}
          </div>
        ) : (
          <div role="table">
            <div role="row" className={cx(grid, 'sticky top-0 bg-surface z-10 px-4 h-10 text-xs font-semibold text-ink-3 uppercase border-b border-line')}>
              <span className="truncate">{`${t('catColItem')} · ${t('stylesCount', { n: rows.length })}`}</span>
              <span>{t('sSizes')}</span>
              <span className="text-right">{t('catColPrice')}</span>
              <span className="text-right">{t('colStock')}</span>
              <span />
            </div>
            {rows.map((r) => (
              <div key={r.id} role="row" onClick={() => setEditor({ id: r.id })} className={cx(grid, 'px-4 py-2 border-b border-line hover:bg-canvas cursor-pointer')}>
                <div className="flex items-center gap-3 min-w-0">
                  <Avatar name={r.name} size={36} />
                  <div className="min-w-0">
                    <div className="font-semibold truncate">{r.name} {r.designNo && <span className="text-ink-3 font-normal">{r.designNo}</span>}</div>
                    <div className="text-sm text-ink-3 truncate">{joinParts([r.brand, r.category], ' · ')}</div>
                  </div>
                </div>
                <span className="text-sm text-ink-2 truncate">{t('variantsCount', { n: r.variantCount })}</span>
                <span className="text-right tabular-nums">
                  <span className="font-semibold">{formatMoney(r.pricePaise, '₹', true)}</span>
                  {r.mrpPaise > r.pricePaise && <span className="block text-xs text-ink-3 line-through">{formatMoney(r.mrpPaise, '₹', true)}</span>}
                </span>
                <span className={cx('text-right tabular-nums font-semibold', r.stock <= 0 && 'text-danger-600')}>{formatQty(r.stock)}</span>
                <span className="flex justify-end gap-1" onClick={(e) => e.stopPropagation()}>
                  {inventory && (
                    <Button size="sm" icon={<PackagePlus size={16} />} disabled={r.variantCount === 0} onClick={() => setStockIn(r.id)}>{t('gridStockIn')}</Button>
                  )}
                  <Button size="sm" variant="ghost" icon={<Tag size={16} />} disabled={r.variantCount === 0} onClick={() => void openLabels(r.id)}>{t('labels')}</Button>
                  <Button size="sm" variant="ghost" icon={<Pencil size={16} />} onClick={() => setEditor({ id: r.id })}>{t('edit')}</Button>
                </span>
              </div>
            ))}
          </div>
        )}
      </div>
      {editor && (
        <StyleEditor styleId={editor.id} categories={categories} onClose={() => setEditor(null)}
          onSaved={(id) => {
            changed();
            // A new design keeps its editor, now on the saved id, so a stock-in reopens it.
            if (id != null && editor.id == null) setEditor({ id });
          }}
          onStockIn={(id) => setStockIn(id)} />
      )}
      {stockIn != null && <GridStockInDialog styleId={stockIn} onClose={() => setStockIn(null)} onSaved={onStocked} />}
      {labels && <LabelsDialog items={labels} onClose={() => setLabels(null)} />}
    </div>
  );
}

export function ChipListEditor({ values, onChange, placeholder, addLabel }: {
  values: string[];
  onChange: (v: string[]) => void;
  placeholder: string;
  addLabel: string;
}) {
  const [text, setText] = useState('');
  const add = () => {
    onChange(addChips(values, text));
    setText('');
  };
  return (
    <div className="flex flex-col gap-2">
      {values.length > 0 && (
        <div className="flex flex-wrap gap-1.5">
          {values.map((v, i) => (
            <span key={`${v}-${i}`} className="inline-flex items-center gap-1 h-8 pl-3 pr-1 rounded-full bg-brand-50 text-brand-800 text-sm font-semibold">
              {v}
              <button type="button" aria-label={`${v} ×`} onClick={() => onChange(values.filter((_, j) => j !== i))} className="p-1 rounded-full hover:bg-brand-100"><X size={14} /></button>
            </span>
          ))}
        </div>
      )}
      <div className="flex gap-2">
        <input className={inputClass} placeholder={placeholder} aria-label={addLabel} value={text} onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ',') {
              e.preventDefault();
              if (text.trim()) add();
            }
          }} />
        <Button className="shrink-0" disabled={!text.trim()} onClick={add}>{addLabel}</Button>
      </div>
    </div>
  );
}

function GridTable({ sizes, colors, cell }: { sizes: string[]; colors: string[]; cell: (size: string, color: string) => React.ReactNode }) {
  return (
    <div className="overflow-auto border border-line rounded-xl">
      <table className="text-sm">
        <thead className="bg-canvas">
          <tr>
            <th className="px-2 py-1" />
            {sizes.map((s, i) => <th key={i} className="px-2 py-1 font-semibold text-center whitespace-nowrap">{s || '—'}</th>)}
          </tr>
        </thead>
        <tbody>
          {colors.map((c, ci) => (
            <tr key={ci} className="border-t border-line">
              <th className="px-2 py-1 text-left font-semibold whitespace-nowrap">{c || '—'}</th>
              {sizes.map((s, si) => <td key={si} className="px-1 py-1 text-center align-top">{cell(s, c)}</td>)}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function StyleEditor({ styleId, categories, onClose, onSaved, onStockIn }: {
  styleId: number | null;
  categories: string[];
  onClose: () => void;
  /** After a save (with the style's id) or a removal (without). */
  onSaved: (id?: number) => void;
  onStockIn: (id: number) => void;
}) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const profile = kindProfile(useShop((s) => s.shop));
  const preset = profile.preset;
  const perms = usePerms();
  const canEdit = perms.inventory;
  const [form, setForm] = useState<StyleForm>(emptyStyleForm);
  const [variants, setVariants] = useState<StyleVariant[]>([]);
  const [prices, setPrices] = useState({ price: '', mrp: '', purchase: '' });
  const [loaded, setLoaded] = useState(styleId == null);
  const [error, setError] = useState<string | null>(null);
  // Said in the drawer's own footer: a toast at the bottom would sit over "Stock in by size".
  const [saved, setSaved] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [asking, setAsking] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const savingRef = useRef(false);
  const askingRef = useRef(false);
  askingRef.current = asking;

  const fill = (d: StyleDetail) => {
    setForm(d.style);
    setVariants(d.variants);
    setPrices({ price: paiseToInput(d.style.pricePaise), mrp: paiseToInput(d.style.mrpPaise), purchase: paiseToInput(d.style.purchasePricePaise) });
  };
  useFirstFocus(nameRef, loaded);
  useEffect(() => {
    if (styleId == null) return;
    api.getStyle(styleId).then((d) => { fill(d); setLoaded(true); }, (e) => setError(errorText(e)));
  }, [styleId]);

  const set = <K extends keyof StyleForm>(k: K, v: StyleForm[K]) => {
    setSaved(null);
    setForm((f) => ({ ...f, [k]: v }));
  };

  const save = async () => {
    if (savingRef.current || !loaded || !canEdit) return;
    if (!form.name.trim()) {
      setError(t('sNameHint'));
      nameRef.current?.focus();
      return;
    }
    savingRef.current = true;
    setSaving(true);
    try {
      const d = await api.saveStyle({
        ...form,
        pricePaise: parseRupees(prices.price) ?? 0,
        mrpPaise: parseRupees(prices.mrp) ?? 0,
        purchasePricePaise: parseRupees(prices.purchase) ?? 0,
      });
      fill(d);
      setError(null);
      setSaved(t('styleSaved', { name: d.style.name, n: d.variants.length }));
      onSaved(d.style.id ?? undefined);
    } catch (e) {
      setError(errorText(e));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };
  useCtrlS(() => void save());

  const remove = async () => {
    setAsking(false);
    if (form.id == null) return;
    try {
      await api.deleteStyle(form.id);
      toast(t('styleRemoved', { name: form.name }));
      onSaved();
      onClose();
    } catch (e) {
      setError(errorText(e));
    }
  };

  const axes = gridAxes(form);
  const byCell = variantsByCell(variants);
  const title = t(form.id == null ? 'newStyle' : 'editStyle');
  const listId = 'style-categories';

  return (
    <>
      <Drawer label={title} header={<span className="truncate">{title}</span>} width={760} onClose={onClose} blocked={() => askingRef.current}
        footer={
          <div className="flex flex-col gap-2">
            <ErrorLine text={error} />
            {saved && !error && <div role="status" className="text-sm font-semibold text-brand-700 bg-brand-50 rounded-lg px-3 py-2 break-words">{saved}</div>}
            <div className="flex items-center gap-2">
              {form.id != null && canEdit && <Button variant="danger" onClick={() => setAsking(true)}>{t('removeStyle')}</Button>}
              {form.id != null && canEdit && variants.length > 0 && (
                <Button icon={<PackagePlus size={16} />} onClick={() => onStockIn(form.id!)}>{t('gridStockIn')}</Button>
              )}
              <span className="flex-1" />
              <Button onClick={onClose}>{t(canEdit ? 'cancel' : 'closeEditor')}</Button>
              {canEdit && <Button variant="primary" disabled={saving || !loaded} kbd="Ctrl+S" onClick={() => void save()}>{t('save')}</Button>}
            </div>
          </div>
        }>
        {/* Without the inventory right the design is shown, not offered for change. */}
        <fieldset disabled={!canEdit} className="contents">
        {loaded && (
          <div className="flex flex-col gap-4">
            <div className="grid grid-cols-2 gap-3">
              <Field label={t('sName')} required>
                {(id) => <input id={id} ref={nameRef} className={inputClass} placeholder={t('sNameHint')} value={form.name} onChange={(e) => set('name', e.target.value)} />}
              </Field>
              <Field label={t('sDesignNo')}>
                {(id) => <input id={id} className={inputClass} placeholder="CS-104" value={form.designNo} onChange={(e) => set('designNo', e.target.value)} />}
              </Field>
              <Field label={t('sBrand')}>{(id) => <input id={id} className={inputClass} value={form.brand} onChange={(e) => set('brand', e.target.value)} />}</Field>
              <Field label={t('fCategory')}>
                {(id) => (
                  <>
                    <input id={id} list={listId} className={inputClass} placeholder={t(profile.categoryHint)} value={form.category} onChange={(e) => set('category', e.target.value)} />
                    <datalist id={listId}>{categories.map((c) => <option key={c} value={c} />)}</datalist>
                  </>
                )}
              </Field>
              <Field label={t('sSeason')}>{(id) => <input id={id} className={inputClass} value={form.season} onChange={(e) => set('season', e.target.value)} />}</Field>
              <Field label={t('fHsn')}>{(id) => <input id={id} className={inputClass} inputMode="numeric" value={form.hsn} onChange={(e) => set('hsn', hsnInput(e.target.value))} />}</Field>
            </div>
            <div className={cx('grid gap-3', perms.cost ? 'grid-cols-3' : 'grid-cols-2')}>
              <Field label={t('fSellingPrice')}>{(id) => <MoneyInput id={id} value={prices.price} onChange={(v) => setPrices((p) => ({ ...p, price: v }))} />}</Field>
              <Field label={t('fMrp')}>{(id) => <MoneyInput id={id} value={prices.mrp} onChange={(v) => setPrices((p) => ({ ...p, mrp: v }))} />}</Field>
              {perms.cost && <Field label={t('fPurchasePrice')}>{(id) => <MoneyInput id={id} value={prices.purchase} onChange={(v) => setPrices((p) => ({ ...p, purchase: v }))} />}</Field>}
            </div>
            <Field label={t('fGst')}>
              {() => (
                <div className="flex flex-wrap gap-2">
                  <GstChips active={form.gstRate} stored={form.gstRate} onPick={(r) => set('gstRate', r)} />
                </div>
              )}
            </Field>
            <div className="rounded-xl border border-line p-3 flex flex-col gap-2">
              <div className="font-semibold">{t('sSizes')}</div>
              <div className="flex flex-wrap items-center gap-1.5 text-sm">
                <span className="text-ink-3">{t('sSizeSets')}:</span>
                {preset.sizeSets.map((s) => <Chip key={s.label} onClick={() => set('sizes', [...s.sizes])}>{s.label}</Chip>)}
              </div>
              <ChipListEditor values={form.sizes} onChange={(v) => set('sizes', v)} placeholder="S, M, L" addLabel={t('sAddSize')} />
            </div>
            <div className="rounded-xl border border-line p-3 flex flex-col gap-2">
              <div className="font-semibold">{t('sColors')}</div>
              <div className="flex flex-wrap gap-1.5">
                {preset.colors.map((c) => (
                  <Chip key={c} active={form.colors.some((v) => v.toLowerCase() === c.toLowerCase())} onClick={() => set('colors', toggleColour(form.colors, c))}>{c}</Chip>
                ))}
              </div>
              <ChipListEditor values={form.colors} onChange={(v) => set('colors', v)} placeholder="Sky Blue" addLabel={t('sAddColor')} />
            </div>
            <div className="flex flex-col gap-2">
              <div className="flex items-baseline gap-2">
                <span className="font-semibold">{t('sGridTitle')}</span>
                <span className="text-sm text-ink-3">{variants.length > 0 ? t('sGridSaved') : t('sGridHint', { n: gridSize(form) })}</span>
              </div>
              <GridTable sizes={axes.sizes} colors={axes.colors} cell={(s, c) => {
                const v = byCell.get(cellKey(s, c));
                if (!v) return <span className="text-ink-3">+</span>;
                return (
                  <span className="block min-w-[84px]">
                    <span className={cx('block font-bold tabular-nums', v.stock <= 0 && 'text-danger-600')}>{formatQty(v.stock)}</span>
                    <span className="block text-xs text-ink-3 tabular-nums">{v.barcode}</span>
                  </span>
                );
              }} />
            </div>
          </div>
        )}
        </fieldset>
      </Drawer>
      {asking && (
        <Ask danger text={t('removeConfirm', { name: form.name })} yes={t('yesRemove')} no={t('cancel')} onYes={() => void remove()} onNo={() => setAsking(false)} />
      )}
    </>
  );
}

export function GridStockInDialog({ styleId, onClose, onSaved }: { styleId: number; onClose: () => void; onSaved: (items: LabelItem[]) => void }) {
  const t = useT();
  // A purchase bill needs the buying prices too.
  const perms = usePerms();
  const fromSupplier = perms.inventory && perms.cost;
  const toast = useToasts((s) => s.show);
  const [detail, setDetail] = useState<StyleDetail | null>(null);
  const [suppliers, setSuppliers] = useState<SupplierLite[]>([]);
  const [qty, setQty] = useState<Record<number, string>>({});
  const [supplier, setSupplier] = useState<number | null>(null);
  const [billNo, setBillNo] = useState('');
  const [rate, setRate] = useState('');
  const [note, setNote] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const firstCell = useRef<HTMLInputElement>(null);

  useEffect(() => {
    api.getStyle(styleId).then(
      (d) => {
        setDetail(d);
        if (d.style.purchasePricePaise > 0) setRate(paiseToInput(d.style.purchasePricePaise));
      },
      (e) => setError(errorText(e)),
    );
    if (fromSupplier) {
      api.listSuppliers('').then((rows) => setSuppliers(rows.map((r) => ({ id: r.supplier.id ?? 0, name: r.supplier.name }))), () => setSuppliers([]));
    }
  }, [styleId, fromSupplier]);
  useFirstFocus(firstCell, detail != null);

  const byCell = variantsByCell(detail?.variants ?? []);
  const axes = gridAxes(detail?.style ?? { sizes: [], colors: [] });
  const cells = (detail?.variants ?? []).map((v) => ({ v, n: Number(qty[v.itemId] || 0) })).filter((c) => c.n > 0);
  const total = cells.reduce((s, c) => s + c.n, 0);
  const gst = detail?.style.gstRate ?? 0;
  const ratePaise = parseRupees(rate) ?? 0;
  const lines = detail
    ? cells.map(({ v, n }) => ({
        itemId: v.itemId,
        itemName: joinParts([detail.style.name, detail.style.designNo, joinParts([v.size, v.color], ' / ')], ' '),
        unit: 'Pcs', qty: n, ratePaise, taxPct: gst, sellingPricePaise: 0,
      }))
    : [];
  const amount = purchaseTotal(lines).total;

  const save = async () => {
    if (!detail || total === 0 || saving) return;
    setSaving(true);
    setError(null);
    try {
      if (supplier != null) {
        await api.savePurchase({
          supplierId: supplier, kind: 'PURCHASE', billNumber: billNo.trim(), billDate: Date.now(), lines, discountPaise: 0,
          otherChargesPaise: 0, note: note.trim(),
        });
        toast(t('purchaseSaved', { amount: formatMoney(amount, '₹', true) }));
      } else {
        const n = await api.styleStockIn(cells.map(({ v, n }) => ({ itemId: v.itemId, qty: n })), note);
        toast(t('gridSaved', { n }));
      }
      onSaved(cells.map(({ v, n }) => variantLabel(detail.style, v, n, v.stock + n)));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  let first = true;
  return (
    <Modal title={t('gridStockTitle')} label={t('gridStockTitle')} sub={detail ? `${styleTitle(detail.style)} · ${t('gridStockHint')}` : t('gridStockHint')}
      onClose={onClose} width={760}
      footer={
        <div className="flex flex-col gap-2 w-full">
          <ErrorLine text={error} />
          <div className="flex items-center gap-2">
            <span data-testid="grid-total" className="flex-1 font-semibold tabular-nums">
              {t('gridTotal', { n: total })}{supplier != null && amount > 0 ? ` · ${formatMoney(amount, '₹', true)}` : ''}
            </span>
            <Button onClick={onClose}>{t('cancel')}</Button>
            <Button variant="primary" disabled={total === 0 || saving} kbd="Ctrl+Enter" onClick={() => void save()}>{t('save')}</Button>
          </div>
        </div>
      }>
      {detail && (
        // Ctrl+Enter saves from any box of the grid: a quantity, the supplier, the bill number, the rate or the note.
        <div className="flex flex-col gap-4" onKeyDown={(e) => {
          if (e.key === 'Enter' && e.ctrlKey) {
            e.preventDefault();
            void save();
          }
        }}>
          <GridTable sizes={axes.sizes} colors={axes.colors} cell={(s, c) => {
            const v = byCell.get(cellKey(s, c));
            if (!v) return null;
            const isFirst = first;
            first = false;
            const n = Number(qty[v.itemId] || 0);
            return (
              <span className="block w-[92px]">
                <input ref={isFirst ? firstCell : undefined} aria-label={joinParts([s, c], ' ')} className={cx(inputClass, 'h-9 text-center tabular-nums px-1')}
                  inputMode="numeric" placeholder="0" value={qty[v.itemId] ?? ''} onFocus={(e) => e.target.select()}
                  onChange={(e) => setQty((q) => ({ ...q, [v.itemId]: gridQtyInput(e.target.value) }))} />
                <span className="block text-xs text-ink-3 tabular-nums mt-0.5">
                  {formatQty(v.stock)}{n > 0 ? ` → ${formatQty(v.stock + n)}` : ''}
                </span>
              </span>
            );
          }} />
          <div className="grid grid-cols-2 gap-3">
            {fromSupplier && (
              <Field label={t('gridFromSupplier')} hint={supplier == null ? t('gridFromSupplierHint') : undefined}>
                {(id) => (
                  <select id={id} className={inputClass} value={supplier ?? ''} onChange={(e) => setSupplier(e.target.value === '' ? null : Number(e.target.value))}>
                    <option value="">{t('gridNoSupplier')}</option>
                    {suppliers.map((s) => <option key={s.id} value={s.id}>{s.name}</option>)}
                  </select>
                )}
              </Field>
            )}
            {supplier == null ? (
              <Field label={t('stockNote')}>
                {(id) => <input id={id} className={inputClass} placeholder={t('stockNoteHint')} value={note} onChange={(e) => setNote(e.target.value)} />}
              </Field>
            ) : (
              <div className="grid grid-cols-2 gap-3">
                <Field label={t('supplierBillNo')}>{(id) => <input id={id} className={inputClass} value={billNo} onChange={(e) => setBillNo(e.target.value)} />}</Field>
                <Field label={t(gst > 0 ? 'gridRateBeforeGst' : 'gridRate')}>{(id) => <MoneyInput id={id} value={rate} onChange={setRate} />}</Field>
              </div>
            )}
          </div>
        </div>
      )}
    </Modal>
  );
}
