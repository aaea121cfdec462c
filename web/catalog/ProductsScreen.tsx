// The catalogue at a glance: search, filters, sort, the list with stock, and
// the doors to the editor, the stock dialog, stock history, labels, import
// and export.
import { useCallback, useEffect, useRef, useState } from 'react';
import { History, Pencil, Plus, Share2, Star, Tag, Upload } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { unitText } from '../core/notes';
import { formatMoney, formatQty } from '../core/money';
import { refocusScan } from '../core/frame';
import { useToasts } from '../core/problems';
import { usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { useSync } from '../core/sync';
import { Avatar, Button, cx } from '../core/ui';
import type { ScreenProps } from '../core/registry';
import { hasVariants } from './profile';
import {
  listFilter, readSort, SORT_KEYS, SORT_LABELS, stockStatus, type ProductForm, type ProductRow, type SortKey,
} from './productRules';
import { restockMessage, suggestOrderQty } from './restock';
import type { ProductPage } from './types';
import { Ask, Chip, SearchBox } from './widgets';
import { ProductEditor, StockAdjustDialog, type StockTarget } from './ProductEditor';
import { ImportDialog } from './ImportDialog';
import { StockHistoryDialog } from './StockHistoryDialog';
import { LabelStudio, type StudioPick } from '../labels/LabelStudio';
import { StylesPanel } from './StylesPanel';
import './types';
import { openChatLink, showSavedFiles } from '../core/lasting';

const EMPTY: ProductPage = { rows: [], total: 0, lowStockCount: 0 };
const GRID = 'grid grid-cols-[minmax(0,1fr)_150px_110px_170px_300px] items-center gap-3';

export function ProductsScreen(_: ScreenProps) {
  const t = useT();
  const perms = usePerms();
  const shop = useShop((s) => s.shop);
  const variants = hasVariants(shop);
  const syncVersion = useSync((s) => s.version);
  const toast = useToasts((s) => s.show);

  const [tab, setTab] = useState<'products' | 'styles'>('products');
  const [categories, setCategories] = useState<string[]>([]);
  const [query, setQuery] = useState('');
  const [category, setCategory] = useState('');
  const [lowStock, setLowStock] = useState(false);
  const [sort, setSortKey] = useState<SortKey>(readSort);
  const [page, setPage] = useState<ProductPage>(EMPTY);
  const [loading, setLoading] = useState(true);
  const [reload, setReload] = useState(0);
  const [editor, setEditor] = useState<{ id: number | null } | null>(null);
  const [stock, setStock] = useState<StockTarget | null>(null);
  const [importing, setImporting] = useState(false);
  // The label studio, with the products it opens with: A4 sheets or the label printer.
  const [labels, setLabels] = useState<StudioPick[] | null>(null);
  const [tagsFor, setTagsFor] = useState<ProductForm | null>(null);
  const [history, setHistory] = useState<ProductRow | null>(null);
  const [newDesign, setNewDesign] = useState(0);
  const latest = useRef(0);

  const loadCategories = useCallback(() => {
    api.productCategories().then(setCategories, () => setCategories([]));
  }, []);
  useEffect(loadCategories, [loadCategories, reload]);

  const filter = { query, category, lowStock, sort };
  useEffect(() => {
    const ticket = ++latest.current;
    setLoading(true);
    const timer = setTimeout(() => {
      api.listProducts(listFilter(filter, 0, true)).then(
        (p) => {
          if (ticket !== latest.current) return;
          setPage(p);
          setLoading(false);
        },
        () => {
          if (ticket === latest.current) setLoading(false);
        },
      );
    }, 120);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [query, category, lowStock, sort, reload, syncVersion]);

  const setSort = (key: SortKey) => {
    setSortKey(key);
    try {
      localStorage.setItem('inv_sort', key);
    } catch {
      // storage may be full or off; the sort still applies now
    }
  };

  const showMore = () => {
    const ticket = latest.current;
    api.listProducts(listFilter(filter, page.rows.length, false)).then(
      (p) => {
        if (ticket !== latest.current) return;
        setPage((old) => ({ rows: [...old.rows, ...p.rows], total: p.total, lowStockCount: p.lowStockCount }));
      },
      () => {},
    );
  };

  const bump = () => setReload((n) => n + 1);

  const shareOrderList = async () => {
    try {
      const low = await api.listProducts({ query: '', category: '', lowStock: true, offset: 0, limit: 500 });
      const text = restockMessage(t, shop?.name ?? '', low.rows);
      await openChatLink(`https://wa.me/?text=${encodeURIComponent(text)}`);
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };

  const exportCsv = async () => {
    try {
      const path = await api.exportProducts();
      showSavedFiles([path]);
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };

  const onSaved = (form: ProductForm, wasNew: boolean) => {
    // Work goes on from the search box.
    refocusScan(() => setEditor(null));
    bump();
    if (variants && wasNew && form.id != null) setTagsFor(form);
  };

  // The open editor's hook for a new count: it keeps what is typed in it.
  const editorStock = useRef<((stock: number) => void) | null>(null);
  const closeStock = () => {
    editorStock.current = null;
    setStock(null);
  };
  const onStockSaved = (count: number) => {
    editorStock.current?.(count);
    closeStock();
    bump();
  };

  const filtered = query !== '' || category !== '' || lowStock;
  const emptyQ = query || category || t('lowStock');
  const remaining = page.total - page.rows.length;

  return (
    <div className="h-full flex flex-col min-h-0 bg-canvas">
      {variants && (
        <div role="tablist" className="flex gap-1 px-5 pt-3">
          {(['products', 'styles'] as const).map((k) => (
            <button key={k} role="tab" type="button" aria-selected={tab === k} onClick={() => setTab(k)}
              className={cx('h-10 px-4 rounded-t-xl font-semibold text-sm', tab === k ? 'bg-surface text-ink' : 'text-ink-3 hover:text-ink')}>
              {t(k === 'products' ? 'tabProducts' : 'tabStyles')}
            </button>
          ))}
        </div>
      )}
      {tab === 'styles' && variants ? (
        <StylesPanel categories={categories} onChanged={bump} newDesign={newDesign} />
      ) : (
        <div className="flex-1 min-h-0 flex flex-col gap-3 p-5">
          <div className="flex items-center gap-2">
            <SearchBox value={query} onChange={setQuery} placeholder={t('searchProductsHint')} />
            {perms.inventory && (
              <>
                <Button icon={<Tag size={18} />} onClick={() => setLabels([])}>
                  {t('labelStudio')}
                </Button>
                <Button icon={<Upload size={18} />} onClick={() => setImporting(true)}>{t('importExcel')}</Button>
                <Button variant="primary" icon={<Plus size={18} />} onClick={() => setEditor({ id: null })}>{t('addProduct')}</Button>
              </>
            )}
          </div>
          {/* Many categories wrap onto up to three rows, scrolling below that,
              so no chip is cut off against the sort at the row's end. */}
          <div className="flex items-start gap-2 min-w-0">
            <div className="flex flex-wrap items-center gap-2 min-w-0 flex-1 max-h-[116px] overflow-y-auto py-0.5">
              <Chip active={!category && !lowStock} onClick={() => { setCategory(''); setLowStock(false); }}>{t('catAllCategories')}</Chip>
              {page.lowStockCount > 0 && (
                <Chip active={lowStock} tone="warn" onClick={() => setLowStock(!lowStock)}>{`${t('lowStock')} · ${page.lowStockCount}`}</Chip>
              )}
              {categories.map((c) => (
                <Chip key={c} active={category === c} onClick={() => setCategory(category === c ? '' : c)}>{c}</Chip>
              ))}
            </div>
            {lowStock && page.rows.length > 0 && (
              <Button size="sm" icon={<Share2 size={16} />} onClick={() => void shareOrderList()}>{t('shareOrderList')}</Button>
            )}
            <label className="flex items-center gap-1 text-sm text-ink-2 shrink-0">
              <span>{t('sortBy')}</span>
              <select aria-label={t('sortBy')} className="h-9 rounded-lg border border-line-strong bg-surface px-2 text-sm" value={sort}
                onChange={(e) => setSort(e.target.value as SortKey)}>
                {SORT_KEYS.map((k) => <option key={k} value={k}>{t(SORT_LABELS[k])}</option>)}
              </select>
            </label>
            {perms.inventory && <Button size="sm" onClick={() => void exportCsv()}>{t('csv')}</Button>}
          </div>

          <div className="flex-1 min-h-0 overflow-auto bg-surface rounded-2xl border border-line" aria-busy={loading}>
            {!loading && page.total === 0 ? (
              <div className="h-full flex flex-col items-center justify-center gap-3 p-8 text-center">
                {filtered ? (
                  <p className="text-ink-2">{t('noMatch', { q: emptyQ })}</p>
                ) : (
                  <>
                    <p className="text-lg font-bold">{t('noProducts')}</p>
                    <p className="text-ink-3 max-w-md">{t('noProductsText')}</p>
                    {perms.inventory && (
                      <div className="flex gap-2">
                        <Button icon={<Upload size={18} />} onClick={() => setImporting(true)}>{t('importExcel')}</Button>
                        <Button variant="primary" icon={<Plus size={18} />} onClick={() => setEditor({ id: null })}>{t('addProduct')}</Button>
                      </div>
                    )}
                  </>
                )}
              </div>
            ) : (
              <div role="table">
                <div role="row" className={cx(GRID, 'sticky top-0 bg-surface z-10 px-4 h-10 text-xs font-semibold text-ink-3 uppercase border-b border-line')}>
                  <span role="columnheader" className="truncate">{`${t('catColItem')} · ${t('productsCount', { n: page.total })}`}</span>
                  <span role="columnheader">{t('colBarcode')}</span>
                  <span role="columnheader" className="text-right">{t('catColPrice')}</span>
                  <span role="columnheader" className="text-right">{t('colStock')}</span>
                  <span />
                </div>
                {page.rows.map((r) => (
                  <ProductListRow key={r.id} row={r} inventory={perms.inventory}
                    onOpen={() => setEditor({ id: r.id })}
                    onStock={() => setStock({ id: r.id, name: r.name, variant: r.variant, unit: r.unit, stock: r.stock })}
                    onHistory={() => setHistory(r)}
                    onLabels={() => setLabels([r])} />
                ))}
                {remaining > 0 && (
                  <div className="p-3 flex justify-center">
                    <Button onClick={showMore}>{`${t('catShowMore')} (${remaining})`}</Button>
                  </div>
                )}
              </div>
            )}
          </div>
        </div>
      )}

      {editor && (
        <ProductEditor id={editor.id} categories={categories} onClose={() => setEditor(null)}
          onSaved={(form) => onSaved(form, editor.id == null)}
          onChangeStock={(f, stockSaved) => {
            if (f.id == null) return;
            editorStock.current = stockSaved;
            setStock({ id: f.id, name: f.name, variant: f.variant, unit: f.unit, stock: f.stock });
          }}
          onMakeDesign={variants && editor.id == null ? () => { setEditor(null); setTab('styles'); setNewDesign((n) => n + 1); } : undefined} />
      )}
      {stock && <StockAdjustDialog target={stock} onClose={closeStock} onSaved={onStockSaved} />}
      {importing && <ImportDialog variants={variants} onClose={() => setImporting(false)} onDone={bump} />}
      {history && <StockHistoryDialog product={history} onClose={() => setHistory(null)} />}
      {labels && <LabelStudio preselected={labels} onClose={() => setLabels(null)} />}
      {tagsFor && (() => {
        const n = Math.max(1, Math.round(tagsFor.stock));
        const name = [tagsFor.name, tagsFor.variant].filter(Boolean).join(' ');
        return (
          <Ask text={t('tagsAsk', { name })} yes={t('tagsYes', { n })} no={t('tagsLater')} onNo={() => setTagsFor(null)}
            onYes={() => {
              setTagsFor(null);
              setLabels([{ ...tagsFor, id: tagsFor.id!, copies: n }]);
            }} />
        );
      })()}
    </div>
  );
}

export function ProductListRow({ row, inventory, onOpen, onStock, onHistory, onLabels }: {
  row: ProductRow;
  inventory: boolean;
  onOpen: () => void;
  onStock: () => void;
  onHistory: () => void;
  onLabels: () => void;
}) {
  const t = useT();
  const status = stockStatus(row);
  const second = [row.variant, row.category].filter(Boolean).join(' · ');
  const stop = (f: () => void) => (e: React.MouseEvent) => {
    e.stopPropagation();
    f();
  };
  return (
    <div role="row" onClick={onOpen} className={cx(GRID, 'px-4 py-2 border-b border-line hover:bg-canvas cursor-pointer')}>
      <div role="cell" className="flex items-center gap-3 min-w-0">
        <Avatar name={row.name} size={36} />
        <div className="min-w-0">
          <div className="font-semibold truncate flex items-center gap-1">
            <span className="truncate">{row.name}</span>
            {row.quickItem && <Star size={14} className="text-amber-500 shrink-0" fill="currentColor" />}
          </div>
          {second && <div className="text-sm text-ink-3 truncate">{second}</div>}
        </div>
      </div>
      <div role="cell" className="text-sm text-ink-2 truncate tabular-nums">{row.barcode || '—'}</div>
      <div role="cell" className="text-right tabular-nums">
        <div className="font-semibold">{formatMoney(row.pricePaise, '₹', true)}</div>
        {row.mrpPaise > row.pricePaise && <div className="text-xs text-ink-3 line-through">{formatMoney(row.mrpPaise, '₹', true)}</div>}
      </div>
      <div role="cell" className="text-right tabular-nums min-w-0">
        {row.trackStock ? (
          <>
            <div className="flex items-center justify-end gap-1.5">
              {status && (
                <span className={cx('text-xs font-bold px-1.5 rounded', status === 'out' ? 'bg-danger-50 text-danger-600' : 'bg-amber-50 text-amber-800')}>
                  {t(status === 'out' ? 'stockOut' : 'stockLow')}
                </span>
              )}
              <span className="font-semibold truncate">{`${formatQty(row.stock)} ${unitText(row.unit, t)}`}</span>
            </div>
            {status && (
              <div className="text-xs text-ink-3 truncate" title={t('orderHint')}>
                {t('orderApprox', { n: formatQty(suggestOrderQty(row.stock, row.minStockAlert, row.unit)) })}
              </div>
            )}
          </>
        ) : (
          <span className="text-ink-3">—</span>
        )}
      </div>
      <div role="cell" className="flex items-center justify-end gap-1">
        {inventory && <Button size="sm" onClick={stop(onStock)}>{t('stockIn')}</Button>}
        {row.trackStock && (
          <Button size="sm" variant="ghost" aria-label={t('stockHistory')} title={t('stockHistory')} onClick={stop(onHistory)} icon={<History size={16} />} />
        )}
        <Button size="sm" variant="ghost" onClick={stop(onLabels)} icon={<Tag size={16} />}>{t('labels')}</Button>
        <Button size="sm" variant="ghost" onClick={stop(onOpen)} icon={<Pencil size={16} />}>{t('edit')}</Button>
      </div>
    </div>
  );
}
