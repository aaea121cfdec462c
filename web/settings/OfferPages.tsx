// The season-sale and offer pages of the selling group: a list of each, and a
// form that opens in place of the row being changed or below the list.
import { useCallback, useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Pencil, Trash2 } from 'lucide-react';
import type { CatalogItem } from '../billing/records';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { Button, cx, sentence } from '../core/ui';
import { Choice, Field, Switch, TextInput, inputClass } from '../setup/controls';
import { failed } from './notify';
import {
  SALE_STATE_KEY, countTyped, formToSale, formToScheme, newOfferForm, newSaleForm, offerBadge,
  offerToForm, pctTyped, periodText, saleState, saleTarget, saleToForm, type OfferForm, type SaleForm, type SaleRule,
  type Scheme,
} from './offers';
import { dayBoxValue, dayFromBox } from '../core/days';
import { DateBox } from '../core/DateBox';

const SEARCH_DELAY_MS = 120;
const SEARCH_LIMIT = 6;

function useCategories(): string[] {
  const [categories, setCategories] = useState<string[]>([]);
  useEffect(() => {
    api.productCategories().then((c) => setCategories(Array.isArray(c) ? c : []), () => setCategories([]));
  }, []);
  return categories;
}

/** Enter in a text or date box saves the form; buttons keep their own Enter. */
function enterSaves(save: () => void) {
  return (e: KeyboardEvent<HTMLElement>) => {
    const el = e.target as HTMLElement;
    if (e.key === 'Enter' && el.tagName === 'INPUT' && !el.hasAttribute('data-no-enter')) {
      e.preventDefault();
      save();
    }
  };
}

function CategoryBox({ value, onChange, categories, hint }: {
  value: string; onChange: (v: string) => void; categories: string[]; hint?: string;
}) {
  const t = useT();
  const listId = useId();
  return (
    <Field label={t('fCategory')} hint={hint}>
      <TextInput list={listId} name="category" value={value} onChange={(e) => onChange(e.target.value)} />
      <datalist id={listId}>{categories.map((c) => <option key={c} value={c} />)}</datalist>
    </Field>
  );
}

/** "From" and "To (last day)": the first moment of the one day and the last of the other. */
function PeriodBoxes({ startsAt, endsAt, onChange }: {
  startsAt: number; endsAt: number; onChange: (startsAt: number, endsAt: number) => void;
}) {
  const t = useT();
  // A box that holds no whole date (being cleared or typed) keeps the day it had.
  return (
    <>
      <Field label={t('saleFrom')}>
        <DateBox
          name="from" className={inputClass} value={dayBoxValue(startsAt)}
          onChange={(v) => {
            const at = dayFromBox(v);
            if (at !== null) onChange(at, endsAt);
          }}
        />
      </Field>
      <Field label={t('saleTo')}>
        <DateBox
          name="to" className={inputClass} value={dayBoxValue(endsAt)}
          onChange={(v) => {
            const at = dayFromBox(v, true);
            if (at !== null) onChange(startsAt, at);
          }}
        />
      </Field>
    </>
  );
}

function FormFrame({ onKeyDown, error, onCancel, onSave, children }: {
  onKeyDown: (e: KeyboardEvent<HTMLElement>) => void; error: string; onCancel: () => void; onSave: () => void;
  children: ReactNode;
}) {
  const t = useT();
  return (
    <div className="flex flex-col gap-4 rounded-xl border border-brand-600 p-4" onKeyDown={onKeyDown}>
      {children}
      {error && <p role="alert" className="text-sm font-semibold text-danger-600 break-words">{sentence(error)}</p>}
      <div className="flex justify-end gap-2">
        <Button onClick={onCancel}>{t('cancel')}</Button>
        <Button variant="primary" onClick={onSave}>{t('save')}</Button>
      </div>
    </div>
  );
}

function RowButtons({ onEdit, onRemove, iconOnly }: { onEdit: () => void; onRemove: () => void; iconOnly?: boolean }) {
  const t = useT();
  return (
    <>
      <Button size="sm" icon={<Pencil size={16} aria-hidden="true" />} onClick={onEdit}>{t('edit')}</Button>
      {iconOnly ? (
        <Button size="sm" variant="ghost" aria-label={t('remove')} icon={<Trash2 size={18} aria-hidden="true" />} onClick={onRemove} />
      ) : (
        <Button size="sm" variant="ghost" icon={<Trash2 size={16} aria-hidden="true" />} onClick={onRemove}>{t('remove')}</Button>
      )}
    </>
  );
}

/** Removes at once and reads the list again; a failure shows its text. */
async function removeThen(remove: () => Promise<unknown>, reload: () => void): Promise<void> {
  try {
    await remove();
  } catch (e) {
    failed(e);
  }
  reload();
}

function useSaver<R>(send: () => Promise<R>, onSaved: () => void): { error: string; save: () => void } {
  const [error, setError] = useState('');
  const busy = useRef(false);
  const save = () => {
    if (busy.current) return;
    busy.current = true;
    setError('');
    send().then(onSaved, (e: unknown) => setError(errorText(e))).finally(() => {
      busy.current = false;
    });
  };
  return { error, save };
}

/** A list read from the core (a failure shows it empty), and how to read it again. */
function useList<R>(read: () => Promise<R[]>): [R[], () => void] {
  const [list, setList] = useState<R[]>([]);
  const reload = useCallback(() => {
    read().then((v) => setList(Array.isArray(v) ? v : []), () => setList([]));
  }, [read]);
  useEffect(reload, [reload]);
  return [list, reload];
}

/** A form's values, one setter a field, and its save that keeps the form with the core's text on failure. */
function useForm<F>(start: F, send: (f: F) => Promise<unknown>, onSaved: () => void) {
  const [f, setF] = useState(start);
  const set = <K extends keyof F>(key: K, value: F[K]) => setF((p) => ({ ...p, [key]: value }));
  const { error, save } = useSaver(() => send(f), onSaved);
  return { f, setF, set, error, save };
}

interface EditorProps<F> {
  start: F;
  categories: string[];
  onSaved: () => void;
  onCancel: () => void;
}

/**
 * The hint, the rows with the form in place of the one being changed, and the
 * new one's form or its button. A save closes the form and reads the list again.
 */
function EditableList<R extends { id: number | null }, F extends { id: number | null }>({
  hint, read, addLabel, fresh, toForm, Editor, row,
}: {
  hint: string; read: () => Promise<R[]>; addLabel: string; fresh: () => F; toForm: (r: R) => F;
  Editor: (props: EditorProps<F>) => ReactNode;
  row: (r: R, edit: () => void, reload: () => void) => ReactNode;
}) {
  const [rows, reload] = useList(read);
  const [editing, setEditing] = useState<F | null>(null);
  const categories = useCategories();
  const editor = (form: F) => (
    <Editor
      key={form.id ?? 'new'} start={form} categories={categories}
      onSaved={() => {
        setEditing(null);
        reload();
      }}
      onCancel={() => setEditing(null)}
    />
  );
  return (
    <div className="flex flex-col gap-3">
      <p className="text-sm text-ink-2">{hint}</p>
      {rows.map((r) => (editing && editing.id === r.id ? editor(editing) : row(r, () => setEditing(toForm(r)), reload)))}
      {editing && editing.id === null ? editor(editing) : (
        <div>
          <Button onClick={() => setEditing(fresh())}>{addLabel}</Button>
        </div>
      )}
    </div>
  );
}

// -- season sale --------------------------------------------------------------

const readSales = () => api.listSales();

export function SeasonSalePage() {
  const t = useT();
  const now = Date.now();
  return (
    <EditableList<SaleRule, SaleForm>
      hint={t('salesHint')} read={readSales} addLabel={t('addSale')} fresh={() => newSaleForm(Date.now())}
      toForm={saleToForm} Editor={SaleEditor}
      row={(s, edit, reload) => {
        const state = saleState(s, now);
        return (
          <div key={s.id} data-testid="sale-row" className="flex items-center gap-3 rounded-xl border border-line p-2">
            <span className="min-w-16 shrink-0 rounded-lg bg-accent-100 px-2 py-1 text-center font-bold num">{s.pct}%</span>
            <div className="flex-1 min-w-0">
              <div className="font-semibold break-words">{s.name}</div>
              <div className="text-sm text-ink-3 break-words">
                {saleTarget(s) ?? t('saleEverything')} · <span className="num">{periodText(s.startsAt, s.endsAt)}</span>
              </div>
            </div>
            <span
              className={cx(
                'shrink-0 rounded-full px-2.5 py-0.5 text-sm font-semibold',
                state === 'on' ? 'bg-brand-100 text-brand-800' : 'bg-canvas text-ink-3',
              )}
            >
              {t(SALE_STATE_KEY[state])}
            </span>
            <RowButtons iconOnly onEdit={edit} onRemove={() => void removeThen(() => api.deleteSale(s.id!), reload)} />
          </div>
        );
      }}
    />
  );
}

function SaleEditor({ start, categories, onSaved, onCancel }: EditorProps<SaleForm>) {
  const t = useT();
  const { f, setF, set, error, save } = useForm(start, (x) => api.saveSale(formToSale(x)), onSaved);
  return (
    <FormFrame onKeyDown={enterSaves(save)} error={error} onCancel={onCancel} onSave={save}>
      <div className="grid grid-cols-[minmax(0,1fr)_8rem] gap-4">
        <Field label={t('saleName')}>
          <TextInput autoFocus name="sale-name" placeholder={t('saleNameHint')} value={f.name} onChange={(e) => set('name', e.target.value)} />
        </Field>
        <Field label={t('salePct')}>
          <TextInput name="sale-pct" inputMode="decimal" className="num" value={f.pct} onChange={(e) => set('pct', pctTyped(e.target.value))} />
        </Field>
      </div>
      <div className="grid grid-cols-2 gap-4">
        <CategoryBox value={f.category} onChange={(v) => set('category', v)} categories={categories} hint={t('saleAnyHint')} />
        <Field label={t('sBrand')} hint={t('saleAnyHint')}>
          <TextInput name="brand" value={f.brand} onChange={(e) => set('brand', e.target.value)} />
        </Field>
        <PeriodBoxes startsAt={f.startsAt} endsAt={f.endsAt} onChange={(a, b) => setF((p) => ({ ...p, startsAt: a, endsAt: b }))} />
      </div>
      <Switch label={t('saleActive')} checked={f.isActive} onChange={(on) => set('isActive', on)} />
    </FormFrame>
  );
}

// -- offers -------------------------------------------------------------------

interface ItemName {
  name: string;
  variant: string;
}

/** The names of the offers' items, read one after another; null marks an item that is gone. */
function useItemNames(list: Scheme[]): Map<number, ItemName | null> {
  const [names, setNames] = useState(new Map<number, ItemName | null>());
  useEffect(() => {
    let stop = false;
    void (async () => {
      const found = new Map<number, ItemName | null>();
      for (const s of list) {
        if (s.productId == null || found.has(s.productId)) continue;
        try {
          const p = await api.getProduct(s.productId);
          found.set(s.productId, { name: p.name, variant: p.variant });
        } catch {
          found.set(s.productId, null);
        }
        if (stop) return;
        setNames(new Map(found));
      }
    })();
    return () => {
      stop = true;
    };
  }, [list]);
  return names;
}

export function OffersPage() {
  const t = useT();
  const [list, setList] = useState<Scheme[]>([]);
  const names = useItemNames(list);
  // The list is kept here too, for the names of its items.
  const read = useCallback(
    () => api.listSchemes().then(
      (found) => {
        setList(Array.isArray(found) ? found : []);
        return found;
      },
      (e: unknown) => {
        setList([]);
        throw e;
      },
    ),
    [],
  );
  const onWhat = (s: Scheme) => {
    if (s.productId == null) return s.category;
    const item = names.get(s.productId);
    if (item === undefined) return '';
    return item ? `${item.name} ${item.variant}`.trim() : '–';
  };
  return (
    <EditableList<Scheme, OfferForm>
      hint={t('offersHint')} read={read} addLabel={t('addOffer')} fresh={() => newOfferForm(Date.now())}
      toForm={(s) => offerToForm(s, s.productId != null ? names.get(s.productId)?.name : '')} Editor={OfferEditor}
      row={(s, edit, reload) => (
        <div
          key={s.id} data-testid="offer-row"
          className={cx('flex items-center gap-3 rounded-xl border border-line p-2', !s.isActive && 'opacity-55')}
        >
          <span className="shrink-0 max-w-56 rounded-lg bg-accent-100 px-2 py-1 text-center font-bold num break-words">
            {offerBadge(s, t('offerBuy'), t('offerFree'))}
          </span>
          <div className="flex-1 min-w-0">
            <div className="font-semibold break-words">{s.name}</div>
            <div className="text-sm text-ink-3 break-words">
              {onWhat(s)} · <span className="num">{periodText(s.startsAt, s.endsAt)}</span>
            </div>
          </div>
          <RowButtons onEdit={edit} onRemove={() => void removeThen(() => api.deleteScheme(s.id!), reload)} />
        </div>
      )}
    />
  );
}

function OfferEditor({ start, categories, onSaved, onCancel }: EditorProps<OfferForm>) {
  const t = useT();
  const { f, setF, set, error, save } = useForm(start, (x) => api.saveScheme(formToScheme(x)), onSaved);
  const buyGet = f.kind === 'BUY_GET';
  const countBox = (key: 'x' | 'y', label: string) => (
    <Field label={label} className="w-28">
      <TextInput name={`offer-${key}`} inputMode="numeric" className="num" value={f[key]} onChange={(e) => set(key, countTyped(e.target.value))} />
    </Field>
  );
  return (
    <FormFrame onKeyDown={enterSaves(save)} error={error} onCancel={onCancel} onSave={save}>
      <Field label={t('offerName')}>
        <TextInput autoFocus name="offer-name" placeholder={t('offerNameHint')} value={f.name} onChange={(e) => set('name', e.target.value)} />
      </Field>
      <div className="flex flex-wrap items-end gap-4">
        <Choice
          label={t('offerKind')} value={f.kind} onChange={(v) => set('kind', v)}
          options={[{ value: 'BUY_GET', label: t('offerKindBuyGet') }, { value: 'MULTI_PRICE', label: t('offerKindMulti') }]}
        />
        {countBox('x', buyGet ? t('offerBuy') : t('offerQty'))}
        {buyGet ? countBox('y', t('offerFree')) : (
          <Field label={t('offerFor')} className="w-36">
            <TextInput name="offer-price" inputMode="decimal" className="num" value={f.price} onChange={(e) => set('price', e.target.value)} />
          </Field>
        )}
      </div>
      <Choice
        label={t('offerTarget')} value={f.target} onChange={(v) => set('target', v)}
        options={[{ value: 'product', label: t('offerOneProduct') }, { value: 'category', label: t('offerWholeCategory') }]}
      />
      {f.target === 'product' ? (
        <ProductSearch
          text={f.productText} picked={f.productId !== null}
          onText={(v) => set('productText', v)}
          onPick={(item) => setF((p) => ({ ...p, productId: item.id, productText: item.name }))}
        />
      ) : (
        <CategoryBox value={f.category} onChange={(v) => set('category', v)} categories={categories} />
      )}
      <div className="grid grid-cols-2 gap-4">
        <PeriodBoxes startsAt={f.startsAt} endsAt={f.endsAt} onChange={(a, b) => setF((p) => ({ ...p, startsAt: a, endsAt: b }))} />
      </div>
      <Switch label={t('offerActive')} checked={f.isActive} onChange={(on) => set('isActive', on)} />
    </FormFrame>
  );
}

/** The product box: the catalogue is asked a moment after the last keystroke, and a result is picked by clicking. */
export function ProductSearch({ text, picked, onText, onPick }: {
  text: string; picked: boolean; onText: (v: string) => void; onPick: (item: CatalogItem) => void;
}) {
  const t = useT();
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<CatalogItem[]>([]);
  const asked = useRef(0);
  useEffect(() => {
    const mine = ++asked.current;
    const q = query.trim();
    if (q === '') {
      setResults([]);
      return;
    }
    const timer = setTimeout(() => {
      (api.searchProducts(q, SEARCH_LIMIT) as Promise<CatalogItem[]>).then(
        (found) => asked.current === mine && setResults(Array.isArray(found) ? found : []),
        () => asked.current === mine && setResults([]),
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query]);
  return (
    <div className="flex flex-col gap-1.5">
      <TextInput
        data-no-enter name="offer-product" aria-label={t('offerOneProduct')} placeholder={t('searchProductsHint')}
        className={cx(picked && 'font-semibold')} value={text}
        onChange={(e) => {
          onText(e.target.value);
          setQuery(e.target.value);
        }}
      />
      {results.length > 0 && (
        <ul className="flex flex-col rounded-xl border border-line divide-y divide-line" aria-label={t('searchProductsHint')}>
          {results.map((item) => (
            <li key={item.id}>
              <button
                type="button" className="w-full px-3 py-2 text-left hover:bg-canvas cursor-pointer break-words"
                onClick={() => {
                  onPick(item);
                  setQuery('');
                }}
              >
                <span className="font-semibold">{item.name}</span>
                {item.variant && <span className="text-ink-3"> {item.variant}</span>}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
