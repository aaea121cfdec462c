// A supplier's purchase bill or a return of goods: products found by search
// or typed as free lines, the rates and GST of the paper bill, its photo, and
// the totals of the one purchase rule; also the change or deletion of a bill.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { ImagePlus, Plus, Trash2 } from 'lucide-react';
import { useTypedAnswer } from '../core/answer';
import { api, errorText } from '../core/api';
import type { CatalogItem, Supplier } from '../core/contract';
import { dayBoxValue } from '../core/days';
import { useT } from '../core/i18n';
import { formatMoney } from '../core/money';
import { longestSide, pictureDataUrl } from '../core/picture';
import { useToasts } from '../core/problems';
import { Button, cx } from '../core/ui';
import { freeLine, lineOut, linesOf, middayOf, productLine, taxInput, type EntryLine, type PurchaseKind } from './purchaseEntry';
import { draftFor, dropPurchaseDraft, keepPurchaseDraft } from './purchaseDraft';
import { purchaseTotal } from './styleRules';
import { decimalInput, paiseToInput, parseRupees } from './values';
import { ErrorLine, Field, MoneyInput, Modal, inputClass, useCtrlS } from './widgets';
import { DateBox } from '../core/DateBox';

/** How long the product search waits after the last key. */
export const SEARCH_DELAY_MS = 100;

const PHOTO_SIDE = 2000;
const short = (paise: number) => formatMoney(paise, '₹', true);

export function PurchaseEntryDialog({ supplier, kind: asked, editId, onClose, onSaved }: {
  supplier: Pick<Supplier, 'id' | 'name'>;
  kind: PurchaseKind;
  editId: number | null;
  onClose: () => void;
  onSaved: () => void;
}) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  // A new bill typed before a reload or a crash comes back as it was left.
  const [draft] = useState(() => (editId == null ? draftFor(supplier.id, asked) : null));
  const [kind, setKind] = useState<PurchaseKind>(asked);
  const [billNo, setBillNo] = useState(draft?.billNo ?? '');
  const [billDate, setBillDate] = useState(() => draft?.billDate ?? Date.now());
  const [lines, setLines] = useState<EntryLine[]>(draft?.lines ?? []);
  const [discount, setDiscount] = useState(draft?.discount ?? '');
  const [other, setOther] = useState(draft?.other ?? '');
  const [photo, setPhoto] = useState(draft?.photo ?? '');
  const [photoChanged, setPhotoChanged] = useState(!!draft?.photo);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [asking, setAsking] = useState(false);
  const [reverseStock, setReverseStock] = useState(true);
  const [search, setSearch] = useState('');
  const answer = useTypedAnswer<CatalogItem>(search, (text) => (text.trim() ? api.searchProducts(text, 6) : Promise.resolve([])), SEARCH_DELAY_MS);
  const found = search.trim() ? answer.rows : [];
  const [active, setActive] = useState(0);
  // A bill that was stored before a later step failed is changed, not stored again, on the next try.
  const [savedId, setSavedId] = useState<number | null>(editId);
  const [stored, setStored] = useState(false);
  const searchBox = useRef<HTMLInputElement>(null);
  const billNoBox = useRef<HTMLInputElement>(null);
  const fileBox = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (editId == null) return;
    let live = true;
    api.purchaseDetail(editId).then((d) => {
      if (!live) return;
      const f = d.form;
      setKind(f.kind === 'RETURN' ? 'RETURN' : 'PURCHASE');
      setBillNo(f.billNumber);
      setBillDate(f.billDate);
      setDiscount(paiseToInput(f.discountPaise));
      setOther(paiseToInput(f.otherChargesPaise));
      setLines(linesOf(f));
      if (d.hasPhoto) api.purchasePhoto(editId).then((p) => live && setPhoto(p), (e) => live && setError(errorText(e)));
    }, (e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, [editId]);

  useEffect(() => setActive(0), [search]);

  useEffect(() => {
    if (editId != null || stored || supplier.id == null) return;
    keepPurchaseDraft({ supplierId: supplier.id, kind, billNo, billDate, lines, discount, other, photo });
  }, [editId, stored, supplier.id, kind, billNo, billDate, lines, discount, other, photo]);

  const sent = lines.map((l) => lineOut(l, kind));
  const totals = purchaseTotal(sent, parseRupees(discount) ?? 0, parseRupees(other) ?? 0);
  const editing = editId != null;
  const title = t(editing ? 'editPurchase' : kind === 'RETURN' ? 'returnToSupplier' : 'newPurchase');
  const choices = found.length + 1;

  // A line just added takes the keys at its quantity, wherever it falls in the Tab order.
  const [fresh, setFresh] = useState<number | null>(null);
  useLayoutEffect(() => {
    if (fresh == null) return;
    setFresh(null);
    const qty = document.querySelector<HTMLInputElement>(`[data-line="${fresh}"] input`);
    qty?.focus();
    qty?.select();
  }, [fresh]);
  const add = (line: EntryLine) => {
    setLines((ls) => [...ls, line]);
    setFresh(line.key);
  };
  /** Enter in a line's field: on to the next field of the line, and from its last to the search for a new line. */
  const onLineKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    const fields = [...(e.currentTarget.closest('tr')?.querySelectorAll<HTMLInputElement>('input:not(:disabled)') ?? [])];
    const next = fields[fields.indexOf(e.currentTarget) + 1];
    if (next) next.select();
    (next ?? searchBox.current)?.focus();
  };
  /** The date is one stop: Tab and Enter leave it for the item search, Shift+Tab goes back to the bill number. */
  const onDateKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if ((e.key !== 'Tab' && e.key !== 'Enter') || e.altKey || e.ctrlKey) return;
    e.preventDefault();
    (e.shiftKey ? billNoBox.current : searchBox.current)?.focus();
  };
  const pick = (at: number) => {
    if (!search.trim()) return;
    setSearch('');
    add(at < found.length ? productLine(found[at]) : freeLine(search));
  };
  /** Enter takes the choice on the list that answers the text in the box, once that list has come. */
  const enter = () => {
    const text = search;
    if (!text.trim()) return;
    const at = active;
    setSearch('');
    answer.enter(text, (rows, waited) => {
      const i = waited ? 0 : at;
      add(i < rows.length ? productLine(rows[i]) : freeLine(text));
    });
  };
  const change = (k: number, patch: Partial<EntryLine>) => setLines((ls) => ls.map((l) => (l.key === k ? { ...l, ...patch } : l)));

  const takePhoto = async (file: File | undefined) => {
    if (!file) return;
    try {
      setPhoto(await pictureDataUrl(file, longestSide(PHOTO_SIDE), 'image/jpeg', 0.85));
      setPhotoChanged(true);
    } catch (e) {
      setError(errorText(e));
    }
  };

  const save = async () => {
    if (lines.length === 0 || saving || supplier.id == null) return;
    setSaving(true);
    setError(null);
    const form = {
      supplierId: supplier.id, kind, billNumber: billNo, billDate, lines: sent,
      discountPaise: parseRupees(discount) ?? 0, otherChargesPaise: parseRupees(other) ?? 0, note: '',
    };
    try {
      let id = savedId;
      if (id == null) {
        id = await api.savePurchase(form);
        setSavedId(id);
      } else {
        await api.updatePurchase(id, form);
      }
      setStored(true);
      if (editId == null) dropPurchaseDraft(supplier.id, kind);
      if (photoChanged) {
        await api.setPurchasePhoto(id, photo);
        setPhotoChanged(false);
      }
      toast(kind === 'RETURN' ? t('supplierReturnSaved') : t('purchaseSaved', { amount: short(totals.total) }));
      onSaved();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };
  useCtrlS(() => void save());

  const remove = async () => {
    if (editId == null || saving) return;
    setSaving(true);
    try {
      await api.deletePurchase(editId, reverseStock);
      toast(t('purchaseDeleted'));
      onSaved();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };
  // A bill already stored when a later step failed must reach the screen however the dialog closes.
  const close = () => {
    if (editId == null) dropPurchaseDraft(supplier.id, kind);
    return stored ? onSaved() : onClose();
  };

  const th = 'px-2 py-1.5 text-left text-xs font-semibold text-ink-3';
  return (
    <Modal title={<><span className="block text-sm font-normal text-ink-3">{supplier.name}</span>{title}</>} label={title} onClose={close} width={1000}
      footer={
        <div className="flex w-full flex-col gap-2">
          <ErrorLine text={error} />
          <div className="flex flex-wrap items-center gap-2">
            {editing && (asking ? (
              <>
                <label className="flex items-center gap-2 text-sm">
                  <input type="checkbox" checked={reverseStock} onChange={(e) => setReverseStock(e.target.checked)} />
                  {t(kind === 'RETURN' ? 'returnDeleteStock' : 'purchaseDeleteStock')}
                </label>
                <Button variant="dangerSolid" disabled={saving} onClick={() => void remove()}>{t('sureDelete')}</Button>
              </>
            ) : (
              <Button variant="danger" icon={<Trash2 size={16} />} onClick={() => setAsking(true)}>{t('delete')}</Button>
            ))}
            <div className="ml-auto flex gap-2">
              <Button onClick={close}>{t('cancel')}</Button>
              <Button variant="primary" kbd="Ctrl+S" disabled={lines.length === 0 || saving} onClick={() => void save()}>{t('save')}</Button>
            </div>
          </div>
        </div>
      }>
      <div className="flex flex-col gap-3">
        <div className="grid grid-cols-[1fr_1fr_2fr] gap-3">
          <Field label={t('supplierBillNo')}>
            {(id) => <input id={id} ref={billNoBox} autoFocus className={inputClass} value={billNo} onChange={(e) => setBillNo(e.target.value)} />}
          </Field>
          <Field label={t('billDate')}>
            {(id) => (
              <DateBox id={id} className={inputClass} max={dayBoxValue(Date.now())} value={dayBoxValue(billDate)} onKeyDown={onDateKey}
                onChange={(v) => {
                  const at = middayOf(v);
                  if (at != null) setBillDate(at);
                }} />
            )}
          </Field>
          <div className="relative">
            <Field label={t('addItemToPurchase')}>
              {(id) => (
                <input id={id} ref={searchBox} className={inputClass} placeholder={t('purchaseSearchHint')} value={search} autoComplete="off"
                  onChange={(e) => setSearch(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') {
                      e.preventDefault();
                      enter();
                    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
                      e.preventDefault();
                      setActive((a) => (a + (e.key === 'ArrowDown' ? 1 : choices - 1)) % choices);
                    }
                  }} />
              )}
            </Field>
            {search.trim() && (
              <div role="listbox" aria-label={t('addItemToPurchase')}
                className="absolute left-0 right-0 top-full z-10 mt-1 overflow-hidden rounded-xl border border-line bg-surface shadow-pop">
                {found.map((p, i) => (
                  <button key={p.id} type="button" role="option" aria-selected={i === active} tabIndex={-1} onClick={() => pick(i)}
                    className={cx('block w-full px-3 py-2 text-left text-sm', i === active ? 'bg-brand-50' : 'hover:bg-canvas')}>
                    {p.name}{p.variant && <span className="text-ink-3">{` ${p.variant}`}</span>}
                  </button>
                ))}
                <button type="button" role="option" aria-selected={active === found.length} tabIndex={-1} onClick={() => pick(found.length)}
                  className={cx('flex w-full items-center gap-1 px-3 py-2 text-left text-sm text-brand-700', active === found.length ? 'bg-brand-50' : 'hover:bg-canvas')}>
                  <Plus size={14} aria-hidden />{t('purchaseNewLine', { name: search.trim() })}
                </button>
              </div>
            )}
          </div>
        </div>

        <div className="rounded-xl border border-line">
          <table className="w-full text-sm">
            <thead className="border-b border-line bg-canvas">
              <tr>
                <th className={th}>{t('colItem')}</th>
                <th className={cx(th, 'w-20')}>{t('colQty')}</th>
                <th className={cx(th, 'w-28')}>{t('purchaseRate')}</th>
                <th className={cx(th, 'w-20')}>GST %</th>
                <th className={cx(th, 'w-28')}>{kind === 'PURCHASE' ? t('newSellingPrice') : ''}</th>
                <th className={cx(th, 'w-24 text-right')}>{t('amount')}</th>
                <th className="w-10"><span className="sr-only">{t('remove')}</span></th>
              </tr>
            </thead>
            <tbody>
              {lines.length === 0 ? (
                <tr><td colSpan={7} className="p-6 text-center text-ink-3">{t('purchaseEmpty')}</td></tr>
              ) : lines.map((l, i) => {
                const small = cx(inputClass, 'h-9 px-2 tabular-nums');
                return (
                  <tr key={l.key} className="border-b border-line last:border-b-0" data-testid="purchase-line" data-line={l.key}>
                    <td className="px-2 py-1.5">
                      <div className="break-words font-semibold">{l.name}</div>
                      {l.itemId == null && <div className="text-xs text-accent-600">{t('purchaseNotInProducts')}</div>}
                    </td>
                    <td className="px-2 py-1.5">
                      <input aria-label={`${t('colQty')} ${i + 1}`} className={small} onKeyDown={onLineKey} inputMode="decimal" value={l.qty}
                        onChange={(e) => change(l.key, { qty: decimalInput(e.target.value) })} />
                    </td>
                    <td className="px-2 py-1.5">
                      <input aria-label={`${t('purchaseRate')} ${i + 1}`} className={small} onKeyDown={onLineKey} inputMode="decimal" placeholder="0" value={l.rate}
                        onChange={(e) => change(l.key, { rate: decimalInput(e.target.value) })} />
                    </td>
                    <td className="px-2 py-1.5">
                      <input aria-label={`GST % ${i + 1}`} className={small} onKeyDown={onLineKey} inputMode="decimal" value={l.tax}
                        onChange={(e) => change(l.key, { tax: taxInput(e.target.value) })} />
                    </td>
                    <td className="px-2 py-1.5">
                      {kind === 'PURCHASE' && (
                        <input aria-label={`${t('newSellingPrice')} ${i + 1}`} className={small} onKeyDown={onLineKey} inputMode="decimal" value={l.sell}
                          disabled={l.itemId == null} onChange={(e) => change(l.key, { sell: decimalInput(e.target.value) })} />
                      )}
                    </td>
                    <td className="px-2 py-1.5 text-right font-semibold tabular-nums">{short(purchaseTotal([sent[i]]).total)}</td>
                    <td className="px-1 py-1.5">
                      <button type="button" aria-label={`${t('remove')} ${l.name}`} onClick={() => setLines((ls) => ls.filter((x) => x.key !== l.key))}
                        className="rounded-lg p-1.5 text-ink-3 hover:bg-danger-50 hover:text-danger-600"><Trash2 size={16} /></button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>

        <div className="grid grid-cols-[160px_1fr_260px] items-start gap-4">
          <div className="flex flex-col gap-1">
            <span className="text-sm font-semibold text-ink-2">{t('billPhoto')}</span>
            <input ref={fileBox} type="file" accept="image/png,image/jpeg" className="hidden" aria-label={t('billPhoto')}
              onChange={(e) => {
                void takePhoto(e.target.files?.[0]);
                e.target.value = '';
              }} />
            <button type="button" aria-label={t('billPhoto')} onClick={() => fileBox.current?.click()}
              className="flex h-28 w-28 items-center justify-center overflow-hidden rounded-xl border-2 border-dashed border-line-strong bg-canvas text-ink-3 hover:bg-line">
              {photo ? <img src={photo} alt={t('billPhoto')} className="h-full w-full object-cover" /> : <ImagePlus size={28} aria-hidden />}
            </button>
            {photo && (
              <button type="button" className="self-start text-sm text-danger-600 hover:underline" onClick={() => {
                setPhoto('');
                setPhotoChanged(true);
              }}>{t('remove')}</button>
            )}
          </div>
          <div className="grid grid-cols-2 gap-3">
            <Field label={t('discount')}>{(id) => <MoneyInput id={id} value={discount} onChange={setDiscount} />}</Field>
            <Field label={t('otherCharges')}>{(id) => <MoneyInput id={id} value={other} onChange={setOther} />}</Field>
          </div>
          <dl className="grid grid-cols-[1fr_auto] gap-x-4 gap-y-1 text-sm" data-testid="purchase-totals">
            <dt className="text-ink-2">{t('subtotal')}</dt><dd className="text-right tabular-nums">{formatMoney(totals.subtotal)}</dd>
            <dt className="text-ink-2">GST</dt><dd className="text-right tabular-nums">{formatMoney(totals.tax)}</dd>
            <dt className="text-base font-bold">{t('total')}</dt><dd className="text-right text-base font-bold tabular-nums">{formatMoney(totals.total)}</dd>
          </dl>
        </div>
      </div>
    </Modal>
  );
}
