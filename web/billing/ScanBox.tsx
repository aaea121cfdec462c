// The scan box: a typed or scanned barcode, or a name search with
// suggestions; the size-and-colour grid of a style.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { ScanLine, X } from 'lucide-react';
import { keysTakenElsewhere } from '../core/focus';
import { api } from '../core/api';
import { useT } from '../core/i18n';
import { formatQty } from '../core/money';
import { useShop } from '../core/shop';
import { Avatar, Kbd, cx } from '../core/ui';
import { cartStore } from './cart';
import { addByBarcode, addItem, focusScan, notFound, takeTypedAhead } from './counter';
import type { CatalogItem } from './records';
import { groupStyles, moduleOn, parseQtyPrefix, rupees, type Entry } from './rules';

const search = (q: string) => api.searchProducts(q, 20) as Promise<CatalogItem[]>;

export function ScanBox() {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const variants = moduleOn(shop, 'variants');
  const [text, setText] = useState(takeTypedAhead);
  const [answer, setAnswer] = useState<{ q: string; entries: Entry[] } | null>(null);
  const [hi, setHi] = useState(0);
  const [grid, setGrid] = useState<{ styleId: number; qty: number } | null>(null);
  const { qty, query, typed } = parseQtyPrefix(text);
  const q = query.trim();
  const input = useRef<HTMLInputElement>(null);

  // The counter's code loads on first use; a panel opened meanwhile (the
  // assistant, say) keeps the keys its user is typing.
  useLayoutEffect(() => {
    const box = input.current;
    if (!box || keysTakenElsewhere()) return;
    box.focus();
    box.setSelectionRange(box.value.length, box.value.length);
  }, []);

  useEffect(() => {
    if (!q) return;
    let live = true;
    const timer = setTimeout(() => {
      search(q)
        .then((items) => live && setAnswer({ q, entries: groupStyles(items, variants) }))
        .catch(() => live && setAnswer({ q, entries: [] }));
    }, 60);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [q, variants]);

  const current = answer && answer.q === q ? answer.entries.slice(0, 7) : null;
  const listShown = q !== '' && !grid;

  // A quantity typed before the item is the line's: no weight box opens for it.
  const take = (e: Entry, n: number) => {
    if (e.kind === 'style' && e.item.styleId != null) setGrid({ styleId: e.item.styleId, qty: n });
    else addItem(e.item, n, typed);
  };

  const enter = async () => {
    if (!q) return;
    const shown = current;
    const chosen = shown && shown.length ? shown[Math.min(hi, shown.length - 1)] : null;
    setText('');
    setHi(0);
    if (await addByBarcode(q, qty, typed)) return;
    let entry = chosen;
    if (!shown) {
      try {
        entry = groupStyles(await search(q), variants)[0] ?? null;
      } catch {
        entry = null;
      }
    }
    if (entry) take(entry, qty);
    else notFound(q);
  };

  const onKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    const cart = cartStore.getState();
    if (e.key === 'Enter') {
      e.preventDefault();
      void enter();
    } else if (e.key === 'Escape') {
      setText('');
    } else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      const d = e.key === 'ArrowDown' ? 1 : -1;
      if (listShown) setHi((h) => Math.max(0, Math.min((current?.length ?? 1) - 1, h + d)));
      else cart.moveSelection(d);
    } else if (!listShown && text === '' && cart.selectedKey && !(e.ctrlKey || e.altKey || e.metaKey)) {
      // Ctrl+- or Ctrl+= is the zoom's key, never a change to the bill.
      const line = cart.items.find((l) => l.key === cart.selectedKey);
      const step = line?.product.loose ? 0.25 : 1;
      if (e.key === '+' || e.key === '=') {
        e.preventDefault();
        cart.step(cart.selectedKey, step);
      } else if (e.key === '-') {
        e.preventDefault();
        cart.step(cart.selectedKey, -step);
      } else if (e.key === 'Delete') {
        e.preventDefault();
        cart.remove(cart.selectedKey);
      }
    }
  };

  return (
    <div className="relative">
      <div className="flex items-center gap-3 h-14 px-4 rounded-2xl border-2 border-brand-500 bg-surface shadow-sm">
        <ScanLine size={24} className="text-brand-600 shrink-0" />
        <input
          ref={input}
          data-scan-target
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setHi(0);
          }}
          onKeyDown={onKey}
          placeholder={t('scanPlaceholder')}
          aria-label={t('scanPlaceholder')}
          className="flex-1 min-w-0 bg-transparent text-lg outline-none"
          autoComplete="off"
          spellCheck={false}
        />
        {qty !== 1 && <span className="rounded-lg bg-brand-50 text-brand-700 px-2 py-0.5 font-bold">×{formatQty(qty)}</span>}
        <span className="hidden xl:flex items-center gap-1 text-sm text-ink-3 whitespace-nowrap">
          {t('scanHint')} <Kbd>Enter</Kbd>
        </span>
      </div>
      {listShown && (
        <div className="absolute z-30 left-0 right-0 mt-1 rounded-xl border border-line bg-surface shadow-pop overflow-hidden" role="listbox" aria-label={t('scanMatches')}>
          {!current && <div className="px-4 py-3 text-ink-3">{t('searching')}</div>}
          {current && current.length === 0 && <div className="px-4 py-3 text-ink-2">{t('noItemFound', { q })}</div>}
          {current?.map((e, i) => (
            <div
              key={`${e.kind}-${e.item.id}`}
              role="option"
              aria-selected={i === hi}
              onMouseEnter={() => setHi(i)}
              onMouseDown={(ev) => ev.preventDefault()}
              onClick={() => {
                setText('');
                take(e, qty);
                focusScan();
              }}
              className={cx('flex items-center gap-3 px-4 py-2 cursor-pointer', i === hi && 'bg-brand-50')}
            >
              <Avatar name={e.item.name} size={32} />
              <div className="flex-1 min-w-0">
                <div className="font-semibold truncate">{e.item.name}</div>
                <div className="text-sm text-ink-3 truncate">
                  {e.kind === 'style' ? (
                    <>{t('styleSizes', { n: e.count })} · {t('nInStock', { n: formatQty(e.stock) })}</>
                  ) : (
                    <>
                      {e.item.variant}
                      {e.item.trackStock && (
                        <>
                          {e.item.variant && ' · '}
                          {e.item.stock <= 0
                            ? <span className="text-danger-600">{t('outOfStock')}</span>
                            : t('nInStock', { n: formatQty(e.item.stock) })}
                        </>
                      )}
                    </>
                  )}
                </div>
              </div>
              <div className="text-right">
                <div className="font-bold">{rupees(e.item.pricePaise)}</div>
                {e.item.mrpPaise > e.item.pricePaise && <div className="text-xs text-ink-3 line-through">{rupees(e.item.mrpPaise)}</div>}
              </div>
              {i === hi && <Kbd>Enter</Kbd>}
            </div>
          ))}
          <div className="px-4 py-1.5 text-xs text-ink-3 border-t border-line bg-canvas">{t('listKeys')}</div>
        </div>
      )}
      {grid && <SizeGrid styleId={grid.styleId} qty={grid.qty} onClose={() => { setGrid(null); focusScan(); }} />}
    </div>
  );
}

function SizeGrid({ styleId, qty, onClose }: { styleId: number; qty: number; onClose: () => void }) {
  const t = useT();
  const [items, setItems] = useState<CatalogItem[] | null>(null);
  const [at, setAt] = useState<[number, number]>([0, 0]);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    api.styleProducts(styleId).then(setItems, () => setItems([]));
  }, [styleId]);
  const { sizes, colors, cell } = useMemo(() => {
    const list = items ?? [];
    const sizes = [...new Set(list.map((i) => i.size))];
    const colors = [...new Set(list.map((i) => i.color))];
    const cell = (c: number, s: number) => list.find((i) => i.color === colors[c] && i.size === sizes[s]);
    return { sizes, colors, cell };
  }, [items]);
  useEffect(() => {
    if (!items) return;
    outer: for (let c = 0; c < colors.length; c++) {
      for (let s = 0; s < sizes.length; s++) {
        const i = cell(c, s);
        if (i && (!i.trackStock || i.stock > 0)) {
          setAt([c, s]);
          break outer;
        }
      }
    }
    box.current?.focus();
  }, [items, colors, sizes, cell]);
  const add = (i: CatalogItem | undefined) => {
    if (!i) return;
    addItem(i, qty);
    onClose();
  };
  const first = items?.[0];
  return (
    <div
      ref={box}
      tabIndex={-1}
      data-keep-focus
      onKeyDown={(e) => {
        const [c, s] = at;
        const moves: Record<string, [number, number]> = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
        if (moves[e.key]) {
          e.preventDefault();
          const [dc, ds] = moves[e.key];
          setAt([Math.max(0, Math.min(colors.length - 1, c + dc)), Math.max(0, Math.min(sizes.length - 1, s + ds))]);
        } else if (e.key === 'Enter') {
          e.preventDefault();
          add(cell(c, s));
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          onClose();
        }
      }}
      className="absolute z-30 left-0 right-0 mt-1 rounded-xl border border-line bg-surface shadow-pop p-4 outline-none"
    >
      <div className="flex items-center gap-3 mb-3">
        <div className="flex-1 font-bold text-lg truncate">{first?.name}</div>
        {first && <span className="font-bold">{rupees(first.pricePaise)}</span>}
        {first && first.mrpPaise > first.pricePaise && <span className="text-ink-3 line-through">{rupees(first.mrpPaise)}</span>}
        <button type="button" onClick={onClose} className="p-1 rounded-lg hover:bg-canvas" aria-label={t('cancel')}><X size={18} /></button>
      </div>
      <div className="overflow-auto max-h-72">
        <table className="border-separate border-spacing-1">
          <thead>
            <tr><th />{sizes.map((s) => <th key={s} className="px-2 text-sm text-ink-2">{s || '–'}</th>)}</tr>
          </thead>
          <tbody>
            {colors.map((c, ci) => (
              <tr key={c}>
                <th className="pr-2 text-sm text-ink-2 text-left">{c || '–'}</th>
                {sizes.map((s, si) => {
                  const i = cell(ci, si);
                  const on = at[0] === ci && at[1] === si;
                  if (!i) return <td key={s}><div className={cx('w-20 h-12 rounded-lg bg-canvas', on && 'ring-2 ring-brand-500')} /></td>;
                  const out = i.trackStock && i.stock <= 0;
                  return (
                    <td key={s}>
                      <button
                        type="button"
                        onMouseEnter={() => setAt([ci, si])}
                        onClick={() => add(i)}
                        className={cx('w-20 h-12 rounded-lg border text-sm leading-tight', on ? 'border-brand-600 bg-brand-50' : 'border-line')}
                      >
                        <div className="font-bold">{i.trackStock ? formatQty(i.stock) : '✓'}</div>
                        <div className={cx('text-xs', out ? 'text-danger-600' : 'text-ink-3')}>{out ? t('outOfStock') : t('inStock')}</div>
                      </button>
                    </td>
                  );
                })}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div className="mt-2 text-xs text-ink-3">{t('gridKeys')}</div>
    </div>
  );
}
