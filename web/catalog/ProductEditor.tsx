// The product drawer (ordinary or clothing / footwear form) and the stock
// dialog for goods received or a corrected count.
import { useEffect, useId, useRef, useState } from 'react';
import { Package, Shirt, Footprints } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useFirstFocus } from '../core/frame';
import { useT } from '../core/i18n';
import { unitText } from '../core/notes';
import { formatQty } from '../core/money';
import { useToasts } from '../core/problems';
import { usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { Button, cx } from '../core/ui';
import { hasVariants, kindProfile } from './profile';
import {
  clothingVariant, colourSwatches, discountInput, emptyProductForm, gstRateByPrice, hsnInput, looseUnits, marginText,
  numberOr0, productUnits, rupeesOr0, stockAfter, type ProductForm,
} from './productRules';
import { decimalInput, paiseToInput, parseNumber } from './values';
import { Ask, Chip, Drawer, ErrorLine, Field, GstChips, inputClass, Modal, MoneyInput, useCtrlS, Switch } from './widgets';
import './types';

export interface StockTarget {
  id: number;
  name: string;
  variant: string;
  unit: string;
  stock: number;
}

interface Prices {
  price: string;
  mrp: string;
  purchase: string;
}

/** What the editor holds, stock aside (the stock dialog changes that), to tell unsaved changes. */
function editorShape(form: ProductForm, prices: Prices, opening: string, alert: string, discount: string, byPrice: boolean): string {
  return JSON.stringify([{ ...form, stock: 0 }, prices, opening, alert, discount, byPrice]);
}

export function ProductEditor({ id, categories, onClose, onSaved, onChangeStock, onMakeDesign }: {
  id: number | null;
  categories: string[];
  onClose: () => void;
  onSaved: (form: ProductForm) => void;
  /** Opens the stock dialog; `stockSaved` gives the editor the new count without reloading it. */
  onChangeStock: (form: ProductForm, stockSaved: (stock: number) => void) => void;
  onMakeDesign?: () => void;
}) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const shop = useShop((s) => s.shop);
  const perms = usePerms();
  const canEdit = perms.inventory;
  const variants = hasVariants(shop);
  const profile = kindProfile(shop);
  const [form, setForm] = useState<ProductForm>(() => emptyProductForm(variants, profile.units[0]));
  const [prices, setPrices] = useState<Prices>({ price: '', mrp: '', purchase: '' });
  const [opening, setOpening] = useState('');
  const [alert, setAlert] = useState(String(form.minStockAlert));
  const [discount, setDiscount] = useState('');
  const [byPrice, setByPrice] = useState(variants && id == null);
  const [loaded, setLoaded] = useState(id == null);
  const [details, setDetails] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [asking, setAsking] = useState(false);
  const [dropping, setDropping] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const savingRef = useRef(false);
  const askingRef = useRef(false);
  askingRef.current = asking || dropping;
  const clean = useRef(editorShape(form, { price: '', mrp: '', purchase: '' }, '', alert, '', byPrice));

  useFirstFocus(nameRef, loaded);
  useEffect(() => {
    if (id == null) return;
    let live = true;
    api.getProduct(id).then(
      (p) => {
        if (!live) return;
        const loadedPrices = { price: paiseToInput(p.pricePaise), mrp: paiseToInput(p.mrpPaise), purchase: paiseToInput(p.purchasePricePaise) };
        const loadedAlert = p.minStockAlert ? formatQty(p.minStockAlert) : '';
        const loadedDiscount = p.discount ? String(p.discount) : '';
        const loadedByPrice = variants && p.gstRate != null && p.gstRate === gstRateByPrice(p.pricePaise);
        clean.current = editorShape(p, loadedPrices, '', loadedAlert, loadedDiscount, loadedByPrice);
        setForm(p);
        setPrices(loadedPrices);
        setAlert(loadedAlert);
        setDiscount(loadedDiscount);
        setByPrice(loadedByPrice);
        setDetails(
          variants
            ? Boolean(p.season) || p.discount > 0
            : p.purchasePricePaise > 0 || Boolean(p.hsn) || Boolean(p.sku) || p.discount > 0,
        );
        setLoaded(true);
      },
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id]);

  const set = <K extends keyof ProductForm>(key: K, value: ProductForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const setUnit = (unit: string) => setForm((f) => ({ ...f, unit, loose: looseUnits.includes(unit) }));
  const pricePaise = rupeesOr0(prices.price);

  const dirty = canEdit && loaded && editorShape(form, prices, opening, alert, discount, byPrice) !== clean.current;
  const close = () => (dirty ? setDropping(true) : onClose());

  const save = async () => {
    if (savingRef.current || !loaded || !canEdit) return;
    if (!form.name.trim()) {
      setError(t('fNameHint'));
      nameRef.current?.focus();
      return;
    }
    const sent: ProductForm = {
      ...form,
      variant: variants ? clothingVariant(form.size ?? '', form.color ?? '', form.variant) : form.variant,
      gstRate: variants && byPrice ? gstRateByPrice(pricePaise) : form.gstRate,
      pricePaise,
      mrpPaise: rupeesOr0(prices.mrp),
      purchasePricePaise: rupeesOr0(prices.purchase),
      stock: form.id == null ? numberOr0(opening) : form.stock,
      minStockAlert: numberOr0(alert),
      discount: numberOr0(discount),
    };
    savingRef.current = true;
    setSaving(true);
    try {
      const stored = await api.saveProduct(sent);
      toast(t('productSaved', { name: stored.name }));
      onSaved(stored);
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
      await api.deleteProduct(form.id);
      toast(t('productRemoved', { name: form.name }));
      onSaved({ ...form, id: null });
    } catch (e) {
      setError(errorText(e));
    }
  };

  const makeBarcode = async () => {
    try {
      set('barcode', await api.nextBarcode());
    } catch (e) {
      setError(errorText(e));
    }
  };

  const isNew = form.id == null;
  const editTitle = canEdit ? t(variants ? profile.editTitle : 'editProduct') : t('productDetails');
  const title = isNew ? t(variants ? profile.newTitle : 'newProduct') : editTitle;
  const Icon = variants ? (profile.footwear ? Footprints : Shirt) : Package;
  const margin = marginText(pricePaise, rupeesOr0(prices.purchase));
  const marginLine = margin ? (form.loose ? t('marginPerUnit', { ...margin, unit: unitText(form.unit, t) }) : t('margin', margin)) : undefined;
  const listId = useId();

  const nameField = (
    <Field label={t('fName')} required>
      {(fid) => (
        <input id={fid} ref={nameRef} className={inputClass} value={form.name} placeholder={t(variants ? profile.nameHint : 'fNameHint')}
          onChange={(e) => set('name', e.target.value)} />
      )}
    </Field>
  );
  const categoryField = (hint: string) => (
    <Field label={t('fCategory')}>
      {(fid) => (
        <>
          <input id={fid} list={listId} className={inputClass} value={form.category} placeholder={hint} onChange={(e) => set('category', e.target.value)} />
          <datalist id={listId}>
            {[...new Set([...(variants ? profile.categories : []), ...categories])].map((c) => <option key={c} value={c} />)}
          </datalist>
        </>
      )}
    </Field>
  );
  const barcodeField = (hint: string) => (
    <Field label={t('fBarcode')} hint={hint}>
      {(fid) => (
        <div className="flex gap-2">
          <input id={fid} className={inputClass} value={form.barcode}
            onChange={(e) => set('barcode', e.target.value.replace(/\s+/g, ''))}
            onKeyDown={(e) => e.key === 'Enter' && e.preventDefault()} />
          <Button size="md" className="shrink-0" onClick={() => void makeBarcode()}>{t('makeBarcode')}</Button>
        </div>
      )}
    </Field>
  );
  const priceFields = (withPurchase: boolean) => (
    <div className={cx('grid gap-3', withPurchase && perms.cost ? 'grid-cols-3' : 'grid-cols-2')}>
      <Field label={t('fSellingPrice')}>{(fid) => <MoneyInput id={fid} value={prices.price} onChange={(v) => setPrices((p) => ({ ...p, price: v }))} />}</Field>
      <Field label={t('fMrp')}>{(fid) => <MoneyInput id={fid} value={prices.mrp} onChange={(v) => setPrices((p) => ({ ...p, mrp: v }))} />}</Field>
      {withPurchase && perms.cost && (
        <Field label={t('fPurchasePrice')}>{(fid) => <MoneyInput id={fid} value={prices.purchase} onChange={(v) => setPrices((p) => ({ ...p, purchase: v }))} />}</Field>
      )}
    </div>
  );
  const unitField = (units: string[]) => (
    <Field label={t('fUnit')}>
      {(fid) => (
        <select id={fid} className={inputClass} value={form.unit} onChange={(e) => setUnit(e.target.value)}>
          {[...new Set([...units, form.unit].filter(Boolean))].map((u) => <option key={u} value={u}>{unitText(u, t)}</option>)}
        </select>
      )}
    </Field>
  );
  const stockBox = (
    <div className="rounded-xl border border-line p-3 flex flex-col gap-2">
      <Switch checked={form.trackStock} onChange={(v) => set('trackStock', v)} label={t('fTrackStock')} />
      {form.trackStock && (
        <div className="grid grid-cols-2 gap-3 items-end">
          {isNew ? (
            <Field label={t('fOpeningStock')}>
              {(fid) => <input id={fid} className={inputClass} inputMode="decimal" value={opening} onChange={(e) => setOpening(decimalInput(e.target.value))} />}
            </Field>
          ) : (
            <div className="flex flex-col gap-1 min-w-0">
              <span className="text-sm font-semibold text-ink-2">{t('fCurrentStock')}</span>
              <div className="flex items-center gap-2">
                <span className="font-bold tabular-nums truncate">{`${formatQty(form.stock)} ${unitText(form.unit, t)}`}</span>
                {canEdit && (
                  <Button size="sm" onClick={() => onChangeStock(form, (stock) => setForm((f) => ({ ...f, stock })))}>{t('changeStock')}</Button>
                )}
              </div>
            </div>
          )}
          <Field label={t('fLowAlert')}>
            {(fid) => <input id={fid} className={inputClass} inputMode="decimal" value={alert} onChange={(e) => setAlert(decimalInput(e.target.value))} />}
          </Field>
        </div>
      )}
    </div>
  );
  const hsnField = (hint?: string) => (
    <Field label={t('fHsn')}>
      {(fid) => <input id={fid} className={inputClass} inputMode="numeric" value={form.hsn} placeholder={hint} onChange={(e) => set('hsn', hsnInput(e.target.value))} />}
    </Field>
  );
  const discountField = (
    <Field label={t('fDiscount')}>
      {(fid) => <input id={fid} className={inputClass} inputMode="decimal" value={discount} onChange={(e) => setDiscount(discountInput(e.target.value))} />}
    </Field>
  );
  const detailsToggle = (
    <button type="button" className="self-start text-sm font-semibold text-brand-700 hover:underline" onClick={() => setDetails(!details)}>
      {t(details ? 'lessDetails' : 'moreDetails')}
    </button>
  );

  const gstChoices = (
    <div className="flex flex-wrap gap-2">
      {variants && <Chip active={byPrice} onClick={() => setByPrice(true)}>{t('cGstAuto')}</Chip>}
      <GstChips active={byPrice ? undefined : form.gstRate} stored={form.gstRate}
        onPick={(r) => { setByPrice(false); set('gstRate', r); }} />
    </div>
  );

  let body;
  if (!loaded) body = null;
  else if (!variants) {
    body = (
      <div className="flex flex-col gap-4">
        {nameField}
        <div className="grid grid-cols-2 gap-3">
          <Field label={t('fVariant')}>
            {(fid) => <input id={fid} className={inputClass} value={form.variant} placeholder={t('fVariantHint')} onChange={(e) => set('variant', e.target.value)} />}
          </Field>
          {categoryField(t(profile.kindHints ? profile.categoryHint : 'fCategoryHint'))}
        </div>
        {barcodeField(t('fBarcodeHint'))}
        {priceFields(false)}
        <Field label={t('fGst')}>{() => gstChoices}</Field>
        {unitField(productUnits)}
        {stockBox}
        <Switch checked={form.quickItem} onChange={(v) => set('quickItem', v)} label={t('fQuickItem')} />
        <Switch checked={form.loose} onChange={(v) => set('loose', v)} label={t('fLoose')} />
        {canEdit && detailsToggle}
        {(details || !canEdit) && (
          <div className="grid grid-cols-2 gap-3">
            {perms.cost && (
              <Field label={t('fPurchasePrice')} hint={marginLine}>
                {(fid) => <MoneyInput id={fid} value={prices.purchase} onChange={(v) => setPrices((p) => ({ ...p, purchase: v }))} />}
              </Field>
            )}
            {hsnField()}
            <Field label={t('fSku')}>{(fid) => <input id={fid} className={inputClass} value={form.sku} onChange={(e) => set('sku', e.target.value)} />}</Field>
            {discountField}
          </div>
        )}
      </div>
    );
  } else {
    body = (
      <div className="flex flex-col gap-4">
        {isNew && onMakeDesign && (
          <div className="rounded-xl bg-info-50 text-info-700 p-3 flex items-center gap-3">
            <p className="text-sm flex-1 min-w-0">{t('cDesignTip')}</p>
            <Button size="sm" variant="info" className="shrink-0" onClick={onMakeDesign}>{t('cMakeDesign')}</Button>
          </div>
        )}
        {nameField}
        <div className="grid grid-cols-2 gap-3">
          <Field label={t('cBrand')}>
            {(fid) => <input id={fid} className={inputClass} value={form.brand ?? ''} placeholder={t(profile.brandHint)} onChange={(e) => set('brand', e.target.value)} />}
          </Field>
          <Field label={t('cDesignNo')}>
            {(fid) => <input id={fid} className={inputClass} value={form.sku} placeholder={t('cDesignNoHint')} onChange={(e) => set('sku', e.target.value)} />}
          </Field>
        </div>
        <ChoiceChips label={t('cSize')} choices={profile.preset.sizeSets.flatMap((s) => s.sizes).filter((v, i, a) => a.indexOf(v) === i)}
          value={form.size ?? ''} onChange={(v) => set('size', v)} other={t('cOtherSize')} otherHint={`${t('cOtherSize')} · ${t(profile.otherSizeHint)}`} />
        <ChoiceChips label={t('cColor')} choices={profile.preset.colors} swatches value={form.color ?? ''} onChange={(v) => set('color', v)}
          other={t('cOtherColor')} otherHint={`${t('cOtherColor')} · ${t('cOtherColorHint')}`} />
        {categoryField(t(profile.categoryHint))}
        <div className="flex flex-wrap gap-2 -mt-2">
          {profile.categories.map((c) => <Chip key={c} active={form.category === c} onClick={() => set('category', c)}>{c}</Chip>)}
        </div>
        {barcodeField(t(profile.barcodeHint))}
        {priceFields(true)}
        {marginLine && <div className="text-sm text-brand-700 -mt-2">{marginLine}</div>}
        <Field label={t('fGst')}
          hint={byPrice ? (pricePaise > 0 ? t('cGstNow', { rate: gstRateByPrice(pricePaise) }) : t('cGstAutoHint')) : undefined}>
          {() => gstChoices}
        </Field>
        {hsnField(t(profile.hsnHint))}
        {unitField(profile.units)}
        {stockBox}
        <Switch checked={form.quickItem} onChange={(v) => set('quickItem', v)} label={t('fQuickItem')} />
        {canEdit && detailsToggle}
        {(details || !canEdit) && (
          <div className="grid grid-cols-2 gap-3">
            <Field label={t('cSeason')}>
              {(fid) => <input id={fid} className={inputClass} value={form.season ?? ''} placeholder={t('cSeasonHint')} onChange={(e) => set('season', e.target.value)} />}
            </Field>
            {discountField}
          </div>
        )}
      </div>
    );
  }

  return (
    <>
      <Drawer label={title} width={520} onClose={close} blocked={() => askingRef.current}
        header={<><Icon size={22} className="text-brand-600 shrink-0" /><span className="truncate">{title}</span></>}
        footer={
          <div className="flex flex-col gap-2">
            <ErrorLine text={error} />
            <div className="flex items-center gap-2">
              {!isNew && loaded && canEdit && <Button variant="danger" onClick={() => setAsking(true)}>{t('removeProduct')}</Button>}
              <span className="flex-1" />
              <Button onClick={close}>{t(canEdit ? 'cancel' : 'closeEditor')}</Button>
              {canEdit && <Button variant="primary" disabled={saving || !loaded} onClick={() => void save()} kbd="Ctrl+S">{t('save')}</Button>}
            </div>
          </div>
        }>
        {/* Without the inventory right the product is shown, not offered for change. */}
        <fieldset disabled={!canEdit} className="contents">{body}</fieldset>
      </Drawer>
      {asking && (
        <Ask danger text={t('removeConfirm', { name: form.name })} yes={t('yesRemove')} no={t('cancel')}
          onYes={() => void remove()} onNo={() => setAsking(false)} />
      )}
      {dropping && (
        <Ask danger text={t('dropChangesAsk')} yes={t('dropChanges')} no={t('keepEditing')}
          onYes={() => { setDropping(false); onClose(); }} onNo={() => setDropping(false)} />
      )}
    </>
  );
}

function ChoiceChips({ label, choices, value, onChange, other, otherHint, swatches }: {
  label: string;
  choices: string[];
  value: string;
  onChange: (v: string) => void;
  other: string;
  otherHint: string;
  swatches?: boolean;
}) {
  const isChoice = choices.includes(value);
  return (
    <div className="flex flex-col gap-1.5">
      <span className="text-sm font-semibold text-ink-2">{label}</span>
      <div className="flex flex-wrap gap-1.5">
        {choices.map((c) => (
          <Chip key={c} active={value === c} onClick={() => onChange(value === c ? '' : c)}>
            <span className="inline-flex items-center gap-1.5">
              {swatches && colourSwatches[c] && (
                <span className="w-3 h-3 rounded-full border border-line-strong" style={{ background: colourSwatches[c] }} />
              )}
              {c}
            </span>
          </Chip>
        ))}
      </div>
      <input aria-label={other} className={inputClass} placeholder={otherHint} value={isChoice ? '' : value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

export function StockAdjustDialog({ target, onClose, onSaved }: {
  target: StockTarget;
  onClose: () => void;
  onSaved: (stock: number) => void;
}) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const [mode, setMode] = useState<'ADD' | 'SET'>('ADD');
  const [qty, setQty] = useState('');
  const [note, setNote] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const qtyRef = useRef<HTMLInputElement>(null);
  useEffect(() => qtyRef.current?.focus(), [mode]);
  const after = stockAfter(mode, target.stock, qty);
  const q = qty.trim() === '' ? null : parseNumber(qty);

  const save = async () => {
    if (q === null || saving) return;
    setSaving(true);
    setError(null);
    try {
      const stock = await api.adjustStock({ productId: target.id, mode, qty: q, note });
      toast(t('stockSaved', { n: `${formatQty(stock)} ${unitText(target.unit, t)}` }));
      onSaved(stock);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };
  const enter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void save();
    }
  };
  const name = [target.name, target.variant].filter(Boolean).join(' · ');
  return (
    <Modal title={t('stockTitle')} label={t('stockTitle')} sub={name} onClose={onClose} width={440}
      footer={
        <div className="flex flex-col gap-2 w-full">
          <ErrorLine text={error} />
          <div className="flex justify-end gap-2">
            <Button onClick={onClose}>{t('cancel')}</Button>
            <Button variant="primary" disabled={q === null || saving} onClick={() => void save()}>{t('save')}</Button>
          </div>
        </div>
      }>
      <div className="flex flex-col gap-4">
        <div className="grid grid-cols-2 gap-2">
          {(['ADD', 'SET'] as const).map((m) => (
            <Button key={m} variant={mode === m ? 'primary' : 'secondary'} aria-pressed={mode === m} onClick={() => setMode(m)}>
              {t(m === 'ADD' ? 'stockAddMode' : 'stockSetMode')}
            </Button>
          ))}
        </div>
        <Field label={t(mode === 'ADD' ? 'stockQtyAdd' : 'stockQtySet')}>
          {(fid) => (
            <div className="flex items-center gap-2">
              <input id={fid} ref={qtyRef} className={cx(inputClass, 'text-right tabular-nums')} inputMode="decimal" value={qty}
                onChange={(e) => setQty(decimalInput(e.target.value))} onKeyDown={enter} />
              <span className="text-ink-2 shrink-0">{unitText(target.unit, t)}</span>
            </div>
          )}
        </Field>
        <Field label={t('stockNote')}>
          {(fid) => <input id={fid} className={inputClass} placeholder={t('stockNoteHint')} value={note} onChange={(e) => setNote(e.target.value)} onKeyDown={enter} />}
        </Field>
        <div className="flex items-center justify-between rounded-xl bg-canvas px-4 py-3 tabular-nums">
          <span><span className="text-ink-3">{t('stockNow')}</span> <b>{formatQty(target.stock)}</b></span>
          <span>→</span>
          <span>
            <span className="text-ink-3">{t('stockAfter')}</span>{' '}
            <b data-testid="stock-after" className={cx(after !== null && after <= 0 && 'text-danger-600')}>{after === null ? '—' : formatQty(after)}</b>
          </span>
        </div>
      </div>
    </Modal>
  );
}

