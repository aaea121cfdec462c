// The lines of the bill being built, with the quantity stepper and the
// dialog that changes a line's name, rate and discount.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { AlertTriangle, Minus, Plus, ShoppingCart, Trash2 } from 'lucide-react';
import { Dialog } from '../core/frame';
import { focusNextFrame, selectNextFrame } from '../core/focus';
import { useT } from '../core/i18n';
import { formatQty, lineTotal, priceTimesQty } from '../core/money';
import { useShop } from '../core/shop';
import { Button, Kbd, cx } from '../core/ui';
import { cartStore, type CartLine } from './cart';
import { ConfirmDialog } from '../core/ConfirmDialog';
import { addScanned, focusScan, notice } from './counter';
import { moduleOn, parseRupees, qtyWrongKey, readQtyBox, rupees, unitText } from './rules';

export function CartLines({ lines, totals }: { lines: CartLine[]; totals: number[] }) {
  const t = useT();
  const selectedKey = cartStore((s) => s.selectedKey);
  const variants = moduleOn(useShop((s) => s.shop), 'variants');
  const [editing, setEditing] = useState<CartLine | null>(null);
  const list = useRef<HTMLDivElement>(null);
  useEffect(() => {
    list.current?.querySelector('[data-selected="true"]')?.scrollIntoView({ block: 'nearest' });
  }, [selectedKey, lines.length]);

  if (lines.length === 0) {
    return (
      <div className="flex-1 flex flex-col items-center justify-center gap-2 text-center p-6 text-ink-2">
        <ShoppingCart size={48} className="text-ink-3" />
        <div className="text-xl font-bold text-ink">{t('startBill')}</div>
        <div>{t('startBillHint')}</div>
        <div className="flex flex-wrap justify-center gap-4 mt-2 text-sm">
          {[['F2', 'keyCustomers'], ['F4', 'hold'], ['F8', 'keyDiscount'], ['F12', 'saveAndPrint']].map(([k, l]) => (
            <span key={k} className="flex items-center gap-1"><Kbd>{k}</Kbd>{t(l)}</span>
          ))}
        </div>
      </div>
    );
  }
  // The price and amount columns grow to their longest figure, so a crore line is neither cut nor run into its neighbour.
  const price = figureColumn(lines.map((l) => rupees(l.pricePaise)), 5.5);
  const amount = figureColumn(totals.map((x) => rupees(x)), 6);
  const cols = { gridTemplateColumns: `2rem minmax(0,1fr) ${variants ? '6rem ' : ''}8.5rem ${price} ${amount} 2rem` };
  return (
    <div className="flex-1 min-h-0 flex flex-col">
      <div className="grid gap-2 px-3 py-2 text-xs font-semibold uppercase text-ink-3 border-b border-line" style={cols}>
        <span>{t('colNo')}</span><span>{t('colItem')}</span>{variants && <span>{t('colSize')}</span>}
        <span className="text-center">{t('colQty')}</span><span className="text-right">{t('colPrice')}</span>
        <span className="text-right">{t('colAmount')}</span><span />
      </div>
      <div ref={list} className="flex-1 min-h-0 overflow-auto" data-testid="cart-lines">
        {lines.map((l, i) => (
          <LineRow key={l.key} line={l} index={i} total={totals[i] ?? 0} cols={cols} variants={variants} onEdit={() => setEditing(l)} />
        ))}
      </div>
      {editing && <LineDialog line={editing} onClose={() => { setEditing(null); focusScan(); }} />}
    </div>
  );
}

/** A column as wide as its longest figure in the rows' bold type (in rem, as the header's type is smaller), at least `minRem`. */
function figureColumn(texts: string[], minRem: number): string {
  return `${Math.max(minRem, 0.62 * Math.max(0, ...texts.map((x) => x.length)))}rem`;
}

function LineRow({ line, index, total, cols, variants, onEdit }: {
  line: CartLine; index: number; total: number; cols: CSSProperties; variants: boolean; onEdit: () => void;
}) {
  const t = useT();
  const selected = cartStore((s) => s.selectedKey === line.key);
  const flash = cartStore((s) => s.flashKey === line.key);
  const p = line.product;
  const gross = Math.max(0, priceTimesQty(line.pricePaise, line.qty));
  const short = p.trackStock && p.stock - line.qty < 0;
  const sizeOrColour = variants && (p.size || p.color);
  const saleName = p.sale && line.discountType === 'PERCENTAGE' && line.discount === p.discount ? p.sale.replace(/\s+\d+(\.\d+)?%$/, '') + ' ' : '';
  return (
    <div
      data-selected={selected}
      data-testid="cart-line"
      onClick={() => cartStore.getState().select(line.key)}
      style={cols}
      className={cx(
        'grid gap-2 px-3 py-2 items-center border-b border-line border-l-4',
        selected ? 'bg-brand-50 border-l-brand-600' : 'border-l-transparent', flash && 'animate-flash',
      )}
    >
      <span className="text-ink-3">{index + 1}</span>
      <div className="min-w-0">
        <button type="button" title={t('changeLine')} onClick={onEdit} className="font-semibold text-left line-clamp-2 break-words max-w-full hover:underline">
          {line.name ?? p.name}
        </button>
        <div className="flex flex-wrap items-center gap-x-2 text-xs text-ink-3">
          {!line.name && !sizeOrColour && p.variant && <span className="truncate">{p.variant}</span>}
          {line.qty <= 0 && <span className="text-danger-600 font-semibold flex items-center gap-0.5" data-qty-zero><AlertTriangle size={12} />{t('qtyZero')}</span>}
          {short && (
            <span className="text-danger-600 flex items-center gap-0.5"><AlertTriangle size={12} />
              {p.stock > 0 ? t('onlyInStock', { stock: `${formatQty(p.stock)} ${unitText(p.unit, t)}` }) : t('outOfStock')}
            </span>
          )}
          {line.scheme ? (
            <span className="rounded bg-accent-100 text-ink px-1.5 font-semibold">{line.scheme}</span>
          ) : line.discount > 0 ? (
            <span className="rounded bg-brand-100 text-brand-800 px-1.5 font-semibold">
              {saleName}−{line.discountType === 'PERCENTAGE' ? `${formatQty(line.discount)}%` : rupees(Math.round(line.discount))}
            </span>
          ) : null}
        </div>
      </div>
      {variants && (
        <div className="flex items-center gap-1 text-sm min-w-0">
          {p.size && <span className="rounded bg-ink text-white px-1.5 text-xs">{p.size}</span>}
          <span className="truncate">{p.color}</span>
        </div>
      )}
      <QtyStepper line={line} />
      <div className="text-right leading-tight">
        <div>{rupees(line.pricePaise)}</div>
        {p.loose && <div className="text-xs text-ink-3">/{unitText(p.unit, t)}</div>}
      </div>
      <div className="text-right leading-tight">
        <div className="font-bold">{rupees(total)}</div>
        {total < gross && <div className="text-xs text-ink-3 line-through">{rupees(gross)}</div>}
      </div>
      <button
        type="button"
        title={t('remove')}
        aria-label={t('remove')}
        onClick={(e) => {
          e.stopPropagation();
          cartStore.getState().remove(line.key);
          focusScan();
        }}
        className="p-1 rounded-lg text-ink-3 hover:text-danger-600 hover:bg-danger-50"
      >
        <Trash2 size={16} />
      </button>
    </div>
  );
}

function QtyStepper({ line }: { line: CartLine }) {
  const t = useT();
  const editQty = cartStore((s) => s.editQtyKey === line.key);
  const refused = cartStore((s) => s.refusedQty[line.key] ?? null);
  const [typing, setTypingState] = useState<string | null>(null);
  // What is typed, read by Enter and by the blur that may follow it in the same moment.
  const typed = useRef<string | null>(null);
  const setTyping = (text: string | null) => {
    typed.current = text;
    setTypingState(text);
  };
  const [asking, setAsking] = useState<number | null>(null);
  const box = useRef<HTMLInputElement>(null);
  const step = line.product.loose ? 0.25 : 1;
  const unit = unitText(line.product.unit, t);
  useEffect(() => {
    if (editQty) {
      box.current?.focus();
      cartStore.getState().doneEditQty();
    }
  }, [editQty]);
  // Enter or leaving the box takes what was typed: as written, after a
  // question when it is far beyond the stock, or refused with a word. A
  // refused text stays in the box, and the bill is not saved, until it is
  // typed again or dropped with Escape.
  const commit = (): boolean => {
    if (typed.current === null) return true;
    const entry = readQtyBox(typed.current, line.product);
    if (entry.kind === 'scan') {
      setTyping(null);
      void addScanned(entry.code);
      return true;
    }
    if (entry.kind === 'wrong') {
      notice(t(qtyWrongKey(line.product)), 'error');
      cartStore.getState().refuseQty(line.key, typed.current.trim());
      setTyping(null);
      return true;
    }
    if (entry.kind === 'ask') {
      setAsking(entry.qty);
      return false;
    }
    if (entry.kind === 'qty') cartStore.getState().setQty(line.key, entry.qty);
    setTyping(null);
    return true;
  };
  const stepBtn = 'w-8 h-8 rounded-lg border border-line flex items-center justify-center hover:bg-canvas';
  return (
    <div className="flex items-center justify-center gap-1" onClick={(e) => e.stopPropagation()}>
      <button type="button" className={stepBtn} aria-label={t('stepLess', { name: line.name ?? line.product.name })} onClick={() => cartStore.getState().step(line.key, -step)}><Minus size={14} /></button>
      <div className="w-12 text-center leading-tight">
        <input
          ref={box}
          data-qty-box
          value={typing ?? refused ?? formatQty(line.qty)}
          onFocus={(e) => {
            cartStore.getState().select(line.key);
            setTyping('');
            selectNextFrame(e.target);
          }}
          onChange={(e) => setTyping(e.target.value.slice(0, 16))}
          onBlur={() => asking === null && commit()}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              if (commit()) focusScan();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              setTyping(null);
              cartStore.getState().refuseQty(line.key, null);
              focusScan();
            }
          }}
          className={cx('w-full text-center font-bold rounded-md border outline-none bg-transparent',
            (line.qty <= 0 || refused !== null) && typing === null ? 'border-danger-600 text-danger-600' : 'border-transparent focus:border-brand-500')}
          aria-label={line.name ?? line.product.name}
          aria-invalid={line.qty <= 0 || refused !== null}
        />
        {line.product.loose && <div className="text-[10px] text-ink-3">{unit}</div>}
      </div>
      <button type="button" className={stepBtn} aria-label={t('stepMore', { name: line.name ?? line.product.name })} onClick={() => cartStore.getState().step(line.key, step)}><Plus size={14} /></button>
      {asking !== null && (
        <ConfirmDialog
          safe
          title={t('qtyFarBeyond', { qty: formatQty(asking), unit, name: line.name ?? line.product.name, stock: `${formatQty(Math.max(0, line.product.stock))} ${unit}` })}
          yes={t('qtyTakeIt', { qty: formatQty(asking), unit })}
          no={t('qtyChange')}
          onYes={() => {
            cartStore.getState().setQty(line.key, asking);
            setAsking(null);
            setTyping(null);
            focusScan();
          }}
          onNo={() => {
            setAsking(null);
            focusNextFrame(() => box.current);
          }}
        />
      )}
    </div>
  );
}

function LineDialog({ line, onClose }: { line: CartLine; onClose: () => void }) {
  const t = useT();
  const own = `${line.product.name} ${line.product.variant}`.trim();
  const [name, setName] = useState(line.name ?? own);
  const [rate, setRate] = useState(String(line.pricePaise / 100));
  const [type, setType] = useState(line.discountType === 'FIXED' ? 'FIXED' : 'PERCENTAGE');
  const [disc, setDisc] = useState(line.discount > 0 ? String(type === 'FIXED' ? line.discount / 100 : line.discount) : '');
  const r = parseRupees(rate) ?? 0;
  const p = Number(disc) || 0;
  const m = type === 'PERCENTAGE' ? Math.min(100, p) : Math.min(r, Math.round(p * 100));
  const loose = line.product.loose;
  const perWhat = unitText(line.product.unit, t);
  const unitNet = type === 'PERCENTAGE' ? Math.round(r * (1 - m / 100)) : r - m;
  const after = lineTotal({ pricePaise: r, qty: line.qty, discount: m, discountType: type, gstRate: null });
  const save = () => {
    const typed = name.trim();
    cartStore.getState().updateLine(line.key, {
      pricePaise: r, discount: m, discountType: type, name: typed && typed !== own ? typed : undefined,
    });
    onClose();
  };
  const enter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      save();
    }
  };
  const field = 'w-full h-11 px-3 rounded-xl border border-line-strong bg-surface outline-none focus:border-brand-500';
  return (
    <Dialog title={t('changeLine')} onClose={onClose}>
      <div className="flex flex-col gap-3">
        <label className="flex flex-col gap-1 text-sm font-semibold">{t('productName')}
          <input className={field} value={name} onChange={(e) => setName(e.target.value)} onKeyDown={enter} />
        </label>
        <label className="flex flex-col gap-1 text-sm font-semibold">
          <span>{t('rate')} <span className="font-normal text-ink-3">{t('rateHint')}</span></span>
          <input className={field} inputMode="decimal" value={rate} onChange={(e) => setRate(e.target.value)} onKeyDown={enter} />
        </label>
        <div className="flex flex-col gap-1 text-sm font-semibold">{loose ? t('discPerUnit', { unit: perWhat }) : t('discPerPiece')}
          <div className="flex gap-2">
            {(['PERCENTAGE', 'FIXED'] as const).map((k) => (
              <Button key={k} size="md" variant={type === k ? 'primary' : 'secondary'} onClick={() => setType(k)}>{k === 'PERCENTAGE' ? '%' : '₹'}</Button>
            ))}
            <input className={field} inputMode="decimal" value={disc} aria-label={loose ? t('discPerUnit', { unit: perWhat }) : t('discPerPiece')}
              onChange={(e) => setDisc(e.target.value.replace(/[^0-9.]/g, ''))} onKeyDown={enter} />
          </div>
        </div>
        <div className="text-ink-2">
          {loose ? t('perUnit', { amount: rupees(unitNet), unit: perWhat }) : t('perPiece', { amount: rupees(unitNet) })} · × {formatQty(line.qty)} = <b>{rupees(after)}</b>
        </div>
        <div className="flex justify-end gap-2">
          <Button onClick={onClose}>{t('cancel')}</Button>
          <Button variant="primary" onClick={save}>{t('save')}</Button>
        </div>
      </div>
    </Dialog>
  );
}
