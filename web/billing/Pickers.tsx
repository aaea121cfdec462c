// The customer card and picker, the salesman card and picker, and the list
// of held bills.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Phone, Plus, UserRound, X } from 'lucide-react';
import { useTypedAnswer } from '../core/answer';
import { api, errorText } from '../core/api';
import { Dialog } from '../core/frame';
import { useT } from '../core/i18n';
import { typedMobile } from '../core/phone';
import { useShop } from '../core/shop';
import { Avatar, Button, Kbd, cx } from '../core/ui';
import { applyOffers, billFor, cartStore, useRunningOffers } from './cart';
import { TASK_KEYS, focusScan, useCounterUi, useTaskKey } from './counter';
import type { Customer } from './records';
import { gstSetup, lineCount, rupees } from './rules';
import { shownAt } from '../core/days';
import { CustomerLoyaltyLine, type CounterBill, type PointsNote } from '../loyalty/counter';

const close = () => {
  useCounterUi.getState().open(null);
  focusScan();
};

const takeNote = (note: PointsNote) => cartStore.getState().setCreditNote(note);

export function CustomerCard({ billPaise = 0 }: { billPaise?: number }) {
  const t = useT();
  const customer = cartStore((s) => s.customer);
  const lastBillId = cartStore((s) => s.lastBill?.id ?? null);
  const noteId = cartStore((s) => s.creditNote?.id ?? null);
  const bill: CounterBill = { billPaise, lastBillId, noteId, takeNote, pointsKey: TASK_KEYS.points, useTaskKey };
  const open = () => useCounterUi.getState().open('customer');
  if (!customer) {
    return (
      <button type="button" onClick={open}
        className="w-full h-12 px-4 rounded-2xl border-2 border-dashed border-line-strong flex items-center gap-3 text-ink-2 hover:bg-canvas">
        <UserRound size={20} />
        <span className="font-semibold truncate">{t('walkIn')}</span>
        <span className="ml-auto flex items-center gap-1 text-brand-700 font-semibold whitespace-nowrap"><Plus size={16} />{t('addCustomer')}</span>
        <Kbd>F2</Kbd>
      </button>
    );
  }
  return (
    <div className="rounded-2xl border border-line bg-surface p-3 short:py-2 flex flex-col gap-1">
      <div className="flex items-center gap-3">
        <span className="short:hidden"><Avatar name={customer.name} size={40} /></span>
        <div className="flex-1 min-w-0">
          <div className="font-bold truncate">{customer.name}</div>
          <div className="text-sm flex flex-wrap items-center gap-x-2">
            <span className="text-ink-3 inline-flex items-center gap-1"><Phone size={12} />{customer.phone}</span>
            {customer.udhaarPaise > 0 && <span>{t('udhaarDue')}: <span className="text-danger-600 font-semibold">{rupees(customer.udhaarPaise)}</span></span>}
          </div>
        </div>
        <Button size="sm" onClick={open}>{t('change')}</Button>
        <button type="button" aria-label={t('removeCustomer')} title={t('removeCustomer')} onClick={() => cartStore.getState().setCustomer(null)}
          className="p-1.5 rounded-lg hover:bg-canvas text-ink-3"><X size={16} /></button>
      </div>
      <CustomerLoyaltyLine customerId={customer.id} bill={bill} />
    </div>
  );
}

export function CustomerPicker() {
  const t = useT();
  const [q, setQ] = useState('');
  const { rows, enter } = useTypedAnswer<Customer>(q, (text) => api.searchCustomers(text), 0);
  const [hi, setHi] = useState(0);
  const [form, setForm] = useState<{ phone: string; name: string } | null>(null);
  // The dialog takes the focus when it opens; it hands it to the search box.
  const search = useRef<HTMLInputElement>(null);
  const pick = (c: Customer) => {
    cartStore.getState().setCustomer(c);
    close();
  };
  const toForm = (text = q) => setForm(/^\d+$/.test(text.trim()) ? { phone: typedMobile(text), name: '' } : { phone: '', name: text.trim() });
  return (
    <Dialog title={form ? t('newCustomer') : t('keyCustomers')} onClose={close} initialFocus={search}>
      {form ? (
        <NewCustomer start={form} onPick={pick} onCancel={() => setForm(null)} />
      ) : (
        <div className="flex flex-col gap-2 w-[22rem] max-w-full">
          {/* The box reads its own fast keys: a phone number typed at speed is no barcode. */}
          <input
            ref={search}
            data-scan-target="customer"
            value={q}
            placeholder={t('customerSearch')}
            aria-label={t('customerSearch')}
            onChange={(e) => { setQ(e.target.value); setHi(0); }}
            onKeyDown={(e) => {
              if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
                e.preventDefault();
                setHi((h) => Math.max(0, Math.min(rows.length - 1, h + (e.key === 'ArrowDown' ? 1 : -1))));
              } else if (e.key === 'Enter') {
                e.preventDefault();
                const text = q;
                const at = hi;
                enter(text, (found, waited) => {
                  const c = found[waited ? 0 : at];
                  if (c) pick(c);
                  else toForm(text);
                });
              }
            }}
            className="h-11 px-3 rounded-xl border border-line-strong outline-none focus:border-brand-500"
          />
          <div className="max-h-72 overflow-auto flex flex-col">
            {rows.map((r, i) => (
              <button key={r.id} type="button" onMouseEnter={() => setHi(i)} onClick={() => pick(r)}
                className={cx('flex items-center gap-3 px-2 py-2 rounded-lg text-left', i === hi && 'bg-brand-50')}>
                <Avatar name={r.name} size={32} />
                <span className="flex-1 min-w-0"><span className="block font-semibold truncate">{r.name}</span><span className="text-sm text-ink-3">{r.phone}</span></span>
                {r.udhaarPaise > 0 && <span className="text-sm text-danger-600">{rupees(r.udhaarPaise)}</span>}
              </button>
            ))}
          </div>
          <Button icon={<Plus size={16} />} onClick={() => toForm()}>{t('newCustomer')}</Button>
        </div>
      )}
    </Dialog>
  );
}

function NewCustomer({ start, onPick, onCancel }: { start: { phone: string; name: string }; onPick: (c: Customer) => void; onCancel: () => void }) {
  const t = useT();
  const [phone, setPhone] = useState(start.phone);
  const [name, setName] = useState(start.name);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  // A number that is no mobile number goes too, for the core's refusal to say so.
  const ok = name.trim() !== '' && phone !== '' && !busy;
  const save = async () => {
    if (!ok) return;
    setBusy(true);
    try {
      onPick(await api.addCustomer(name, phone));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const field = 'h-11 px-3 rounded-xl border border-line-strong outline-none focus:border-brand-500';
  return (
    <div className="flex flex-col gap-3 w-[22rem] max-w-full">
      <label className="flex flex-col gap-1 text-sm font-semibold">{t('mobile')}
        <input className={field} autoFocus={!start.phone} inputMode="numeric" placeholder="98765 43210" value={phone}
          onChange={(e) => setPhone(typedMobile(e.target.value))} />
      </label>
      <label className="flex flex-col gap-1 text-sm font-semibold">{t('name')}
        <input className={field} autoFocus={!!start.phone} value={name} onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); void save(); } }} />
      </label>
      {error && <div className="text-sm text-danger-600">{error}</div>}
      <div className="flex justify-end gap-2">
        <Button onClick={onCancel}>{t('cancel')}</Button>
        <Button variant="primary" disabled={!ok} onClick={() => void save()}>{t('save')}</Button>
      </div>
    </div>
  );
}

export function SalesmanCard() {
  const t = useT();
  const salesman = cartStore((s) => s.salesman);
  return (
    <button type="button" onClick={() => useCounterUi.getState().open('salesman')}
      className="w-full h-11 px-3 rounded-xl border border-line bg-surface flex items-center gap-2 text-sm">
      <span className="font-semibold">{t('salesman')}</span>
      <span className="flex-1 min-w-0 truncate text-left text-ink-2">{salesman ? `${salesman.name} · ${salesman.code}` : t('chooseSalesman')}</span>
      <Kbd>F7</Kbd>
    </button>
  );
}

export function SalesmanPicker() {
  const t = useT();
  const salesmen = useCounterUi((s) => s.salesmen);
  const current = cartStore((s) => s.salesman);
  const [q, setQ] = useState('');
  const c = q.trim().toUpperCase();
  const list = salesmen.filter((s) => !c || s.code.toUpperCase().startsWith(c) || s.name.toUpperCase().includes(c));
  const pick = (s: (typeof salesmen)[number] | null) => {
    cartStore.getState().setSalesman(s ? { id: s.id, code: s.code, name: s.name } : null);
    close();
  };
  return (
    <Dialog title={t('chooseSalesman')} onClose={close}>
      <div className="flex flex-col gap-2 w-[20rem] max-w-full">
        <input autoFocus value={q} placeholder={t('salesmanType')} aria-label={t('salesmanType')} onChange={(e) => setQ(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            e.preventDefault();
            const exact = salesmen.find((s) => s.code.toUpperCase() === c);
            if (exact) pick(exact);
            else if (list.length === 1) pick(list[0]);
          }}
          className="h-11 px-3 rounded-xl border border-line-strong outline-none focus:border-brand-500" />
        <div className="max-h-64 overflow-auto flex flex-col">
          {list.map((s) => (
            <button key={s.id} type="button" onClick={() => pick(s)}
              className={cx('flex items-center gap-3 px-2 py-2 rounded-lg text-left hover:bg-canvas', current?.id === s.id && 'bg-brand-50')}>
              <span className="rounded-md border border-line px-2 font-mono text-sm">{s.code}</span><span className="truncate">{s.name}</span>
            </button>
          ))}
        </div>
        {current && <Button variant="ghost" onClick={() => pick(null)}>{t('noSalesman')}</Button>}
      </div>
    </Dialog>
  );
}

export function HeldList() {
  const t = useT();
  const held = cartStore((s) => s.held);
  const shop = useShop((s) => s.shop);
  const offers = useRunningOffers((s) => s.running);
  const box = useRef<HTMLDivElement>(null);
  const amounts = useMemo(() => held.map((h) => {
    const gst = gstSetup(shop, { paidNow: '', prevDue: '', billDate: null, gstOff: false, buyerName: '', buyerGstin: '' });
    return billFor(applyOffers(h.items ?? [], offers), h.billDiscountPaise ?? 0, gst, shop?.roundOff ?? true).payablePaise;
  }), [held, shop, offers]);
  const recall = (id: string) => {
    cartStore.getState().recall(id);
    close();
  };
  useEffect(() => {
    box.current?.focus();
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) close();
    };
    window.addEventListener('mousedown', onDown);
    return () => window.removeEventListener('mousedown', onDown);
  }, []);
  // Keys count only while the list has the focus: a digit typed into the cash box is cash, not a held bill.
  const onKey = (e: React.KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
    } else if (/^[1-9]$/.test(e.key) && !e.altKey && !e.ctrlKey && !e.metaKey) {
      const h = cartStore.getState().held[Number(e.key) - 1];
      if (h) {
        e.preventDefault();
        recall(h.id);
      }
    }
  };
  // Gone once the focus has moved on (Tab, Alt+R), so the counter's keys work again; the focus stays where it went.
  const onBlur = (e: React.FocusEvent) => {
    const to = e.relatedTarget as Node | null;
    if (to && !box.current?.contains(to)) useCounterUi.getState().open(null);
  };
  return (
    <div ref={box} tabIndex={-1} role="dialog" aria-label={t('heldBills')} data-keep-focus onKeyDown={onKey} onBlur={onBlur}
      className="absolute bottom-14 left-0 z-40 w-[360px] rounded-2xl border border-line bg-surface shadow-pop p-3 outline-none">
      <div className="font-bold mb-2">{t('heldBills')}</div>
      {held.length === 0 && <div className="text-ink-3">{t('noHeld')}</div>}
      <div className="flex flex-col max-h-80 overflow-auto">
        {held.map((h, i) => (
          <button key={h.id} type="button" onClick={() => recall(h.id)} className="flex items-center gap-3 px-2 py-2 rounded-lg hover:bg-canvas text-left">
            <Kbd>{i + 1}</Kbd>
            <span className="flex-1 min-w-0">
              <span className="block font-semibold truncate">{h.customer?.name ?? t('walkIn')} · {lineCount(t, (h.items ?? []).length)}</span>
              <span className="text-sm text-ink-3">{t('heldAt', { t: shownAt(h.at, 'time') })}</span>
            </span>
            <span className="font-bold">{rupees(amounts[i])}</span>
          </button>
        ))}
      </div>
    </div>
  );
}
