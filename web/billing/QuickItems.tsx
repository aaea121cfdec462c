// Tiles to tap instead of scanning: the shop's favourites, the top sellers
// and all items; the first nine favourites are on Alt+1 to Alt+9.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ChevronDown, List, Star, X } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { formatQty } from '../core/money';
import { usePerms } from '../core/session';
import { Avatar, cx } from '../core/ui';
import { addItem, notice } from './counter';
import type { CatalogItem } from './records';
import { rupees } from './rules';

type Tab = 'fav' | 'top' | 'all';
const PAGE = 60;
const STORE_KEY = 'tv.quickItems';

function stored(): { tab: Tab | null; open: boolean } {
  try {
    const v = JSON.parse(localStorage.getItem(STORE_KEY) ?? '');
    return { tab: ['fav', 'top', 'all'].includes(v?.tab) ? v.tab : null, open: v?.open === true };
  } catch {
    return { tab: null, open: false };
  }
}

const page = (tab: Tab, category: string, offset: number) => api.quickItems(tab, tab === 'fav' ? '' : category, offset, PAGE);

/** The favourites of the last load, for the Alt keys. */
export let quickFavourites: CatalogItem[] = [];

export function QuickItems() {
  const t = useT();
  const perms = usePerms();
  const first = useRef(stored());
  const [tab, setTab] = useState<Tab>(first.current.tab ?? 'fav');
  const [open, setOpen] = useState(first.current.open);
  const [category, setCategory] = useState('');
  const [categories, setCategories] = useState<string[]>([]);
  const [tiles, setTiles] = useState<CatalogItem[]>([]);
  const [total, setTotal] = useState(0);
  const [favCount, setFavCount] = useState(0);
  const [loaded, setLoaded] = useState(false);
  const [drag, setDrag] = useState<number | null>(null);
  const body = useRef<HTMLDivElement>(null);
  const [overflows, setOverflows] = useState(false);

  useEffect(() => {
    // Not before the first answer has chosen the tab: a panel left that soon
    // would otherwise keep an empty favourites tab for good.
    if (!loaded) return;
    try {
      localStorage.setItem(STORE_KEY, JSON.stringify({ tab, open }));
    } catch {
      // storage full or off: the panel starts on favourites next time
    }
  }, [tab, open, loaded]);

  useEffect(() => {
    api.productCategories().then((c) => setCategories(c ?? []), () => setCategories([]));
  }, []);

  const load = useCallback(async () => {
    try {
      const [cur, fav] = await Promise.all([page(tab, category, 0), page('fav', '', 0)]);
      quickFavourites = fav.items;
      setFavCount(fav.total);
      if (!loaded && first.current.tab === null && tab === 'fav' && fav.items.length === 0) {
        setTab('top');
        return;
      }
      setTiles(cur.items);
      setTotal(cur.total);
    } catch {
      setTiles([]);
    }
    setLoaded(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tab, category]);

  useEffect(() => {
    void load();
  }, [load]);

  // Measured again when the window's width changes the number of tiles a row holds.
  useEffect(() => {
    const el = body.current;
    if (!el) return;
    const measure = () => setOverflows(el.scrollHeight > el.clientHeight + 2);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const sized = new ResizeObserver(measure);
    sized.observe(el);
    return () => sized.disconnect();
  }, [tiles, open, loaded]);

  if (!loaded) return null;

  const star = async (item: CatalogItem) => {
    try {
      await api.setFavourite(item.id, !item.favourite);
      notice(t(item.favourite ? 'favRemoved' : 'favAdded', { name: item.name }));
      void load();
    } catch (e) {
      notice(errorText(e), 'error');
    }
  };
  const canDrag = tab === 'fav' && open && perms.inventory;
  const drop = (to: number) => {
    if (drag === null || drag === to) return;
    const next = tiles.slice();
    const [moved] = next.splice(drag, 1);
    next.splice(to, 0, moved);
    setTiles(next);
    setDrag(null);
    api.orderFavourites(next.map((i) => i.id)).catch(() => {}).finally(() => void load());
  };
  const tabBtn = (k: Tab, label: string) => (
    <button key={k} type="button" onMouseDown={(e) => e.preventDefault()} onClick={() => setTab(k)}
      className={cx('h-8 px-3 rounded-lg text-sm font-semibold whitespace-nowrap flex items-center gap-1', tab === k ? 'bg-ink text-white' : 'text-ink-2 hover:bg-canvas')}>
      {k === 'fav' && <Star size={14} />}{label}
    </button>
  );
  return (
    <div className="rounded-2xl border border-line bg-surface p-2" data-keep-focus>
      <div className="flex items-center gap-1 mb-2 min-w-0">
        {tabBtn('fav', t('favouritesTab', { n: favCount }))}
        {tabBtn('top', t('topSellers'))}
        {tabBtn('all', t('allItems'))}
        {tab !== 'fav' && categories.length > 0 && <CategoryChooser list={categories} value={category} onChange={setCategory} />}
        {canDrag && tiles.length > 1 && <span className="text-xs text-ink-3 truncate">{t('dragOrder')}</span>}
        {(open || overflows || total > tiles.length) && (
          <button type="button" onMouseDown={(e) => e.preventDefault()} onClick={() => setOpen(!open)}
            className="ml-auto h-8 px-2 text-sm text-brand-700 font-semibold whitespace-nowrap">
            {open ? t('showLess') : t('showAll', { n: total })}
          </button>
        )}
      </div>
      {tiles.length === 0 ? (
        <div className="px-2 py-3 text-sm text-ink-3">
          {tab === 'fav' ? (
            <>{t('noFavourites')} <button type="button" className="text-brand-700 font-semibold underline" onClick={() => setTab('all')}>{t('allItems')}</button></>
          ) : t('noItemsHere')}
        </div>
      ) : (
        <div ref={body} className={cx('grid grid-cols-[repeat(auto-fill,minmax(170px,1fr))] gap-2', open ? 'overflow-auto' : 'h-[60px] overflow-hidden')}
          style={open ? { maxHeight: 'min(44vh, 420px)' } : undefined}>
          {tiles.map((item, i) => {
            const out = item.trackStock && item.stock <= 0;
            return (
              <div key={item.id} draggable={canDrag} onDragStart={() => setDrag(i)} onDragOver={(e) => canDrag && e.preventDefault()} onDrop={() => drop(i)}
                title={item.variant ? `${item.name} · ${item.variant}` : item.name}
                // The ring drawn inside: the one-row strip clips anything outside the tile.
                className={cx('group relative h-[60px] rounded-xl border border-line flex items-center gap-2 px-2 cursor-pointer hover:border-brand-500 focus-visible:[outline-offset:-3px]', out && 'opacity-50')}
                role="button"
                tabIndex={0}
                onMouseDown={(e) => e.preventDefault()}
                aria-keyshortcuts={perms.inventory ? 'Shift+F10' : undefined}
                onKeyDown={(e) => {
                  if (e.target !== e.currentTarget) return;
                  if (e.key === 'Enter' || e.key === ' ') {
                    e.preventDefault();
                    addItem(item, 1);
                  } else if (perms.inventory && (e.key === 'ContextMenu' || (e.shiftKey && e.key === 'F10'))) {
                    // The pin is the tile's context action: one Tab stop a tile.
                    e.preventDefault();
                    void star(item);
                  }
                }}
                onClick={() => addItem(item, 1)}>
                {/* The key cap sits under the avatar and the pin keeps its corner, so neither lies over a long name. */}
                <div className="shrink-0 flex flex-col items-center">
                  <Avatar name={item.name} size={32} />
                  {tab === 'fav' && i < 9 && <span className="text-[10px] leading-3 text-ink-3 whitespace-nowrap">Alt+{i + 1}</span>}
                </div>
                <div className={cx('flex-1 min-w-0 leading-tight', perms.inventory && 'pr-3')}>
                  <div className="text-xs leading-4 font-semibold line-clamp-2 break-words">{item.name}{item.variant && (
                    // A variant ("S / Blue") is one piece: it moves to the next line whole, never split over two.
                    <>{' '}<span className="font-normal text-ink-3 inline-block max-w-full truncate align-top">· {item.variant}</span></>
                  )}</div>
                  <div className="text-sm flex gap-1">
                    <span className="font-bold">{rupees(item.pricePaise)}</span>
                    {item.trackStock && (out ? <span className="text-danger-600">{t('outShort')}</span> : item.stock <= 5 && <span className="text-amber-800">{t('nLeft', { n: formatQty(item.stock) })}</span>)}
                  </div>
                </div>
                {perms.inventory && (
                  <span aria-hidden="true" title={`${t(item.favourite ? 'unpinFav' : 'pinFav')} (Shift+F10)`}
                    onClick={(e) => { e.stopPropagation(); void star(item); }}
                    className={cx('absolute top-0.5 right-0.5 p-0.5', item.favourite ? 'text-amber-500' : 'text-ink-3 opacity-0 group-hover:opacity-100 group-focus-visible:opacity-100')}>
                    <Star size={14} fill={item.favourite ? 'currentColor' : 'none'} />
                  </span>
                )}
              </div>
            );
          })}
          {open && tab === 'all' && tiles.length < total && (
            <button type="button" className="h-[60px] rounded-xl border border-dashed border-line-strong text-sm font-semibold text-brand-700"
              onClick={() => page(tab, category, tiles.length).then((p) => setTiles((old) => [...old, ...p.items]), () => {})}>
              {t('showMore', { n: total - tiles.length })}
            </button>
          )}
        </div>
      )}
    </div>
  );
}

function CategoryChooser({ list, value, onChange }: { list: string[]; value: string; onChange: (c: string) => void }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [q, setQ] = useState('');
  const [hi, setHi] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const shown = ['', ...list.filter((c) => c.toLowerCase().includes(q.toLowerCase()))];
  useEffect(() => {
    if (!open) return;
    setHi(Math.max(0, shown.indexOf(value)));
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener('mousedown', onDown);
    return () => window.removeEventListener('mousedown', onDown);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);
  const pick = (c: string) => {
    onChange(c);
    setOpen(false);
    setQ('');
  };
  return (
    <div ref={box} className="relative" data-keep-focus
      onKeyDown={(e) => {
        if (!open) return;
        if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
          e.preventDefault();
          setHi((h) => Math.max(0, Math.min(shown.length - 1, h + (e.key === 'ArrowDown' ? 1 : -1))));
        } else if (e.key === 'Enter') {
          e.preventDefault();
          pick(shown[hi] ?? '');
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          setOpen(false);
        }
      }}>
      <button type="button" onClick={() => setOpen(!open)} className="h-8 px-2 rounded-lg border border-line text-sm flex items-center gap-1 max-w-48">
        <List size={14} /><span className="truncate">{value || t('allCategories')}</span>
        {value ? <X size={14} onClick={(e) => { e.stopPropagation(); onChange(''); }} /> : <ChevronDown size={14} />}
      </button>
      {open && (
        <div className="absolute z-30 mt-1 w-56 rounded-xl border border-line bg-surface shadow-pop p-1" role="listbox" aria-label={t('allCategories')}>
          {list.length > 6 && (
            <input autoFocus data-scan-target="category" value={q} placeholder={t('findCategory')} onChange={(e) => { setQ(e.target.value); setHi(0); }}
              className="w-full h-9 px-2 mb-1 rounded-lg border border-line outline-none" />
          )}
          <div className="max-h-60 overflow-auto">
            {shown.map((c, i) => (
              <div key={c || '-'} role="option" aria-selected={c === value} onMouseEnter={() => setHi(i)} onClick={() => pick(c)}
                className={cx('px-2 py-1.5 rounded-lg cursor-pointer text-sm flex justify-between', i === hi && 'bg-brand-50')}>
                <span className="truncate">{c || t('allCategories')}</span>{c === value && <span>✓</span>}
              </div>
            ))}
            {shown.length === 1 && q && <div className="px-2 py-1.5 text-sm text-ink-3">{t('noCategory')}</div>}
          </div>
        </div>
      )}
    </div>
  );
}
