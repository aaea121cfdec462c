// The counter: scan box, quick items and cart on the left; customer,
// summary, payment and the save buttons on the right.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Pause, Play, Trash2, Undo2, Scissors } from 'lucide-react';
import { modalOpen } from '../core/modal';
import { api, errorText, inShell } from '../core/api';
import { Dialog } from '../core/frame';
import { t as translate, useT } from '../core/i18n';
import { usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { Button, cx, WIDE_ONLY } from '../core/ui';
import { cartStore, startHeldSync, startOpenCartSync, useRunningOffers } from './cart';
import { CartLines } from './CartLines';
import { addByBarcode, addItem, beep, focusScan, notFound, notice, saveBill, useCounterUi } from './counter';
import { PaymentPanel, SaveButtons, payKey } from './Payment';
import { CustomerCard, CustomerPicker, HeldList, SalesmanCard, SalesmanPicker } from './Pickers';
import { QuickItems, quickFavourites } from './QuickItems';
import { ReturnsDialog } from './ReturnsDialog';
import { derive, generalItem, lineCount, moduleOn, parseRupees, rupees, savedMoney, type Derived } from './rules';
import { ScanBox } from './ScanBox';
import { BillSavedPanel, newAfterSaved } from './BillSavedPanel';
import { Summary, useCouponRecheck } from './Summary';
import type { Perms, SalesSummary } from '../core/records';
import { DAY_MS, shownAt, startOfDay } from '../core/days';
import { updateHooks, useUpdate } from '../core/update';

export function BillingScreen() {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const perms = usePerms();
  const cart = cartStore();
  const offers = useRunningOffers((s) => s.running);
  const ui = useCounterUi();
  const d = useMemo(() => derive(cart, shop, offers, ui.saving), [cart, shop, offers, ui.saving]);
  const salesmenOn = moduleOn(shop, 'salesmen') && ui.salesmen.length > 0;
  const [alteration, setAlteration] = useState(false);
  useCouponRecheck(d.summary.subtotalPaise);

  useEffect(() => {
    void useRunningOffers.getState().load();
    void startHeldSync();
    void startOpenCartSync();
    api.listSalesmen(false).then((s) => useCounterUi.setState({ salesmen: s ?? [] }), () => useCounterUi.setState({ salesmen: [] }));
  }, []);

  useEffect(() => {
    updateHooks.counterOpen = true;
    useUpdate.getState().counterChanged();
    return () => {
      updateHooks.counterOpen = false;
      useUpdate.getState().counterChanged();
    };
  }, []);

  useKeys(salesmenOn, perms, d);
  useScanner();
  useDisplayFeed(d);

  if (cart.lastBill) return <BillSavedPanel bill={cart.lastBill} onNew={newAfterSaved} />;

  const onLeftUp = (e: React.MouseEvent) => {
    const el = e.target as HTMLElement;
    if (modalOpen() || el.closest('input,textarea,select,button,a,[role=listbox],[data-keep-focus]')) return;
    if (window.getSelection()?.toString()) return;
    focusScan();
  };

  return (
    <div className="h-full flex gap-4 p-4 short:p-3 min-h-0" data-screen="billing">
      <div className="flex-1 min-w-0 flex flex-col gap-3 min-h-0" onMouseUp={onLeftUp}>
        {cart.editing && (
          <div className="rounded-xl bg-amber-100 border border-amber-300 px-4 py-2 flex items-center gap-3">
            <div className="flex-1 min-w-0">
              <div className="font-bold truncate">{t('changingBill', { label: cart.editing.label })}</div>
              <div className="text-sm text-amber-800">{t('changingHint')}</div>
            </div>
            <Button size="sm" onClick={() => cart.clear()}>{t('cancelChange')}</Button>
          </div>
        )}
        <ScanBox />
        <QuickItems />
        <div className="flex items-center gap-2 min-w-0">
          <GeneralItems />
          {perms.reports && <TodayChip />}
        </div>
        <div className="flex-1 min-h-[160px] rounded-2xl border border-line bg-surface flex flex-col overflow-hidden">
          <CartLines lines={d.lines} totals={d.final.lineTotals} />
          <div className="relative flex items-center gap-2 px-3 py-2 border-t border-line bg-canvas">
            <Button size="sm" icon={<Pause size={16} />} kbd="F4" disabled={cart.items.length === 0} onClick={() => holdCart()}>{t('hold')}</Button>
            <Button size="sm" icon={<Play size={16} />} kbd="F5" onClick={() => ui.open('held')}>
              {t('recall')}
              {cart.held.length > 0 && <span className="ml-1 rounded-full bg-brand-600 text-white text-xs px-1.5">{cart.held.length}</span>}
            </Button>
            {perms.returns && <Button size="sm" icon={<Undo2 size={16} />} kbd="F9" onClick={() => ui.open('returns')}>{t('returnBill')}</Button>}
            {moduleOn(shop, 'alterations') && <Button size="sm" icon={<Scissors size={16} />} onClick={() => setAlteration(true)}>{t('alteration')}</Button>}
            <span className="ml-auto text-sm text-ink-2 whitespace-nowrap">{lineCount(t, cart.items.length)}</span>
            <Button size="sm" variant="danger" icon={<Trash2 size={16} />} disabled={cart.items.length === 0} onClick={() => ui.open('clear')}>{t('clearBill')}</Button>
            {ui.overlay === 'held' && <HeldList />}
          </div>
        </div>
      </div>
      {/* Only the summary's own rows give way on a short window: the amount to pay, the payment and the save stay whole. */}
      <div className="w-[400px] shrink-0 flex flex-col gap-2 short:gap-1.5 min-h-0">
        <div className="flex-1 min-h-0 flex flex-col gap-2 short:gap-1 overflow-y-auto [&>*]:shrink-0">
          <CustomerCard billPaise={d.final.payablePaise} />
          {salesmenOn && <SalesmanCard />}
          <Summary d={d} />
          <PaymentPanel d={d} />
        </div>
        <SaveButtons d={d} />
      </div>
      {ui.overlay === 'customer' && <CustomerPicker />}
      {ui.overlay === 'salesman' && <SalesmanPicker />}
      {ui.overlay === 'returns' && <ReturnsDialog onClose={() => { ui.open(null); focusScan(); }} />}
      {ui.overlay === 'clear' && (
        <Dialog title={t('clearAsk')} onClose={() => { ui.open(null); focusScan(); }}>
          <div className="flex justify-end gap-2">
            <Button onClick={() => { ui.open(null); focusScan(); }}>{t('cancel')}</Button>
            <Button variant="dangerSolid" onClick={() => { cart.clear(); ui.open(null); focusScan(); }}>{t('yesClear')}</Button>
          </div>
        </Dialog>
      )}
      {alteration && <AlterationDialog onClose={() => { setAlteration(false); focusScan(); }} />}
    </div>
  );
}

function holdCart(): void {
  if (cartStore.getState().items.length === 0) return;
  cartStore.getState().hold();
  notice(translate('hold'));
  focusScan();
}

/** The screen's F-keys and Alt keys; they stay off while a picker or the saved-bill view is open. */
function useKeys(salesmenOn: boolean, perms: Perms, d: Derived): void {
  const live = useRef({ salesmenOn, perms, d });
  live.current = { salesmenOn, perms, d };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const ui = useCounterUi.getState();
      const cart = cartStore.getState();
      const letter = /^Key([A-Z])$/.exec(e.code)?.[1];
      // The held list is no box to type in: Alt+R aimed at the cash box closes it and gets there.
      if (ui.overlay === 'held' && e.altKey && !e.ctrlKey && !e.metaKey && letter && !cart.lastBill) {
        ui.open(null);
        if (payKey(letter, live.current.perms, live.current.d)) e.preventDefault();
        return;
      }
      if (ui.overlay || cart.lastBill) return;
      if (e.altKey && !e.ctrlKey && !e.metaKey && /^[1-9]$/.test(e.key)) {
        e.preventDefault();
        const fav = quickFavourites[Number(e.key) - 1];
        if (fav) addItem(fav, 1);
        return;
      }
      if (e.altKey && !e.ctrlKey && !e.metaKey && letter && payKey(letter, live.current.perms, live.current.d)) {
        e.preventDefault();
        return;
      }
      const act: Record<string, () => void> = {
        F2: () => ui.open('customer'),
        F3: () => focusScan(),
        F4: () => holdCart(),
        F5: () => ui.open('held'),
        F7: () => live.current.salesmenOn && ui.open('salesman'),
        F8: () => cart.items.length > 0 && ui.setDiscountOpen(true),
        F9: () => (live.current.perms.returns ? ui.open('returns') : notice(translate('returnsNotAllowed'), 'error')),
        F10: () => {
          api.openDrawer().then(() => notice(translate('drawerOpened')), (err) => notice(errorText(err), 'error'));
        },
        F12: () => void saveBill(true),
      };
      if (act[e.key]) {
        e.preventDefault();
        act[e.key]();
      } else if (e.ctrlKey && (e.key === 'd' || e.key === 'D')) {
        e.preventDefault();
        if (cart.selectedKey) cart.remove(cart.selectedKey);
      } else if (e.key === 'Escape' && !modalOpen()) {
        focusScan();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

type TextBox = HTMLInputElement | HTMLTextAreaElement;

/** Puts a box's text back as React's own change would, so its owner's state follows. */
function putBack(box: TextBox, text: string): void {
  const proto = box instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value')?.set?.call(box, text);
  box.dispatchEvent(new Event('input', { bubbles: true }));
}

/**
 * A barcode scanner types fast and ends with Enter; such a burst outside the
 * scan fields adds its item, and the box it was typed into gets its text back,
 * never sees its Enter and hands the keys to the scan box. Under an open
 * question nothing is added.
 */
export function useScanner(): void {
  useEffect(() => {
    let code = '';
    let last = 0;
    let into: { box: TextBox; before: string } | null = null;
    // A burst with a key no barcode holds (a barcode is letters, digits and
    // -) is typing, however fast: a date or a name pasted by a script.
    let typing = false;
    const onKey = (e: KeyboardEvent) => {
      const el = e.target as HTMLElement | null;
      if (el?.closest?.('[data-scan-target]')) return;
      const now = performance.now();
      if (now - last > 35) {
        code = '';
        into = null;
        typing = false;
      }
      last = now;
      if (e.key === 'Enter') {
        if (code.length >= 6 && !typing) {
          e.preventDefault();
          e.stopPropagation();
          const scanned = code;
          if (into) putBack(into.box, into.before);
          if (modalOpen()) {
            beep('error');
            notice(translate('scanUnderDialog', { code: scanned }), 'error');
          } else {
            if (into) focusScan();
            addByBarcode(scanned).then((ok) => ok || notFound(scanned));
          }
        }
        code = '';
        into = null;
        typing = false;
      } else if (e.key.length === 1) {
        if (!/^[A-Za-z0-9-]$/.test(e.key)) typing = true;
        if (code === '' && (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement)) into = { box: el, before: el.value };
        code += e.key;
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
}

/** Feeds the customer display, 120 ms after the bill settles. */
function useDisplayFeed(d: ReturnType<typeof derive>): void {
  const shop = useShop((s) => s.shop);
  const payMode = cartStore((s) => s.payMode);
  const lastBill = cartStore((s) => s.lastBill);
  const creditNote = cartStore((s) => s.creditNote);
  const cashGiven = cartStore((s) => s.cashGiven);
  useEffect(() => {
    if (!inShell || !shop) return;
    let live = true;
    const timer = setTimeout(async () => {
      let qr = '';
      if (payMode === 'UPI' && !lastBill && d.due > 0 && shop.upiId) qr = await api.upiQr(d.due).catch(() => '');
      if (!live) return;
      const done = lastBill
        ? { totalPaise: lastBill.totalPaise, changePaise: savedMoney(lastBill, null).changePaise }
        : null;
      api.displayUpdate({
        shop: shop.name,
        lines: d.lines.map((l, i) => ({ name: l.product.name, variant: l.product.variant, qty: l.qty, totalPaise: d.final.lineTotals[i] })),
        totalPaise: d.due, savingsPaise: d.final.savingsPaise, qr, done,
      }).catch(() => {});
    }, 120);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [d.lines, d.final, d.due, payMode, lastBill, creditNote, shop, cashGiven]);
}

function GeneralItems() {
  const t = useT();
  const [text, setText] = useState('');
  const add = (paise: number) => addItem(generalItem(t('generalItem'), paise), 1);
  return (
    // One row at every width: the day's chip beside it gives way instead.
    <div className="flex items-center gap-1 min-[1280px]:gap-1.5 shrink-0" data-keep-focus>
      <span className="text-sm font-semibold text-ink-2 whitespace-nowrap">{t('generalItem')}</span>
      {[500, 1000, 2000, 5000, 10000, 20000].map((p) => (
        <button key={p} type="button" onMouseDown={(e) => e.preventDefault()} onClick={() => add(p)}
          className="h-8 px-2 min-[1280px]:px-2.5 rounded-lg border border-line bg-surface text-sm font-semibold hover:bg-canvas">{rupees(p)}</button>
      ))}
      <input value={text} inputMode="decimal" placeholder={t('amount')} aria-label={t('generalItem')}
        onChange={(e) => setText(e.target.value.replace(/[^0-9.]/g, ''))}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          e.preventDefault();
          const p = parseRupees(text);
          if (p) add(p);
          setText('');
        }}
        className="w-[72px] min-[1280px]:w-20 h-8 px-2 rounded-lg border border-line bg-surface text-sm outline-none focus:border-brand-500" />
    </div>
  );
}

/** The day's sales so far: read when the counter opens and again after a return made here. */
export function TodayChip() {
  const t = useT();
  const target = useShop((s) => s.shop?.dailyTargetPaise ?? 0);
  const changed = useCounterUi((s) => s.salesChanged);
  const [sum, setSum] = useState<SalesSummary | null>(null);
  useEffect(() => {
    let live = true;
    api.reportSummary(startOfDay(Date.now()), 0).then((s) => live && setSum(s), () => live && setSum(null));
    return () => {
      live = false;
    };
  }, [changed]);
  if (!sum) return null;
  const sales = sum.salesPaise;
  const pct = target > 0 ? Math.min(100, Math.round((sales / target) * 100)) : 0;
  return (
    // Below 1280 px a day of lakhs takes a smaller type and, if need be, a second line, rather than losing its count.
    <div className="ml-auto min-w-0 overflow-hidden line-clamp-2 rounded-lg bg-surface border border-line px-2 py-0.5 text-xs leading-tight min-[1280px]:py-1 min-[1280px]:text-sm min-[1280px]:whitespace-nowrap" data-today
      title={t('todaySales', { amount: rupees(sales), n: sum.bills })}>
      {t('todaySales', { amount: rupees(sales), n: sum.bills })}
      {target > 0 && <span className={cx('ml-2 text-ink-3', WIDE_ONLY)}>{pct >= 100 ? t('targetDone') : `${pct}% · ${rupees(target)}`}</span>}
    </div>
  );
}

const WORKS = ['Length', 'Waist', 'Sleeves', 'Fitting', 'Fall & pico', 'Stitching'];
const DAYS = [0, 1, 2, 3, 7];

function AlterationDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  const [work, setWork] = useState('');
  const [other, setOther] = useState('');
  const [charge, setCharge] = useState('');
  const [days, setDays] = useState(1);
  const chargeBox = useRef<HTMLInputElement>(null);
  const what = other.trim() || work;
  const paise = parseRupees(charge) ?? 0;
  const dateOf = (n: number) => shownAt(Date.now() + n * DAY_MS, 'dayMonth');
  const add = () => {
    if (!what || paise <= 0) return;
    addItem(generalItem(`Alteration: ${what}`, paise, { variant: `Ready ${dateOf(days)}`, category: 'Alteration', unit: 'Job' }), 1);
    onClose();
  };
  const chip = (on: boolean) => cx('h-9 px-3 rounded-lg border text-sm font-semibold', on ? 'bg-brand-600 text-white border-brand-600' : 'border-line');
  return (
    <Dialog title={t('altTitle')} onClose={onClose}>
      <div className="flex flex-col gap-3 w-[26rem] max-w-full">
        <div className="text-sm text-ink-3">{t('altHint')}</div>
        <div className="text-sm font-semibold">{t('altWork')}</div>
        <div className="flex flex-wrap gap-1.5">
          {WORKS.map((w) => <button key={w} type="button" className={chip(work === w && !other)} onClick={() => { setWork(w); setOther(''); chargeBox.current?.focus(); }}>{w}</button>)}
        </div>
        <input value={other} onChange={(e) => setOther(e.target.value)} placeholder={t('altOther')}
          className="h-10 px-3 rounded-xl border border-line-strong outline-none" />
        <div className="text-sm font-semibold">{t('altCharge')}</div>
        <input ref={chargeBox} value={charge} inputMode="decimal" placeholder="₹" aria-label={t('altCharge')}
          onChange={(e) => setCharge(e.target.value.replace(/[^0-9.]/g, ''))} onKeyDown={(e) => e.key === 'Enter' && add()}
          className="h-10 px-3 rounded-xl border border-line-strong outline-none" />
        <div className="flex flex-wrap gap-1.5">
          {[50, 100, 150, 200, 300, 500].map((r) => <button key={r} type="button" className={chip(charge === String(r))} onClick={() => setCharge(String(r))}>₹{r}</button>)}
        </div>
        <div className="text-sm font-semibold">{t('altReadyOn')}</div>
        <div className="flex flex-wrap gap-1.5">
          {DAYS.map((n) => (
            <button key={n} type="button" className={chip(days === n)} onClick={() => setDays(n)}>
              {n === 0 ? t('today') : n === 1 ? t('tomorrow') : t('inDays', { n })} · {dateOf(n)}
            </button>
          ))}
        </div>
        {what && paise > 0 && <div className="text-sm">{t('altPreview', { work: what, date: dateOf(days) })} · {rupees(paise)}</div>}
        <div className="flex justify-end gap-2">
          <Button onClick={onClose}>{t('cancel')}</Button>
          <Button variant="primary" disabled={!what || paise <= 0} onClick={add}>{t('addToBill')}</Button>
        </div>
      </div>
    </Dialog>
  );
}

