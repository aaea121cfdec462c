// The bill just saved: what to collect or give back, and what can be done
// with it (print again, GST invoice, WhatsApp, exchange slip). Enter, "New
// bill", a scan or an added item starts the next one.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { CheckCircle2, FileText, Printer, Tag } from 'lucide-react';
import { modalOpen } from '../core/modal';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import type { SavedBill } from '../core/records';
import { useShop } from '../core/shop';
import { invoiceButtonKey } from '../printing/invoice';
import { Button } from '../core/ui';
import { InvoiceDialog } from '../printing/InvoiceDialog';
import { printExchangeSlip, printSavedBill } from '../printing/print';
import { ReceiptPreview } from '../printing/ReceiptPreview';
import { isPointsNote } from '../printing/rows';
import { hasVariants } from '../catalog/profile';
import { SendBillButton } from '../wa/SendBillButton';
import { cartStore } from './cart';
import { focusScan, notice, startNextWith } from './counter';
import { rupees, savedMoney } from './rules';

export function newAfterSaved(): void {
  cartStore.getState().dismissLastBill();
  focusScan();
}

export function BillSavedPanel({ bill, onNew }: { bill: SavedBill; onNew: () => void }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const was = cartStore((s) => s.lastBillWas);
  const [invoice, setInvoice] = useState(false);
  const [footer, setFooter] = useState('');
  const money = savedMoney(bill, was);
  const btn = useRef<HTMLButtonElement>(null);
  // Before the first paint: an Enter pressed the moment the panel shows must reach "New bill".
  useLayoutEffect(() => btn.current?.focus(), []);
  useEffect(() => {
    api.printSettings().then((s) => setFooter(s?.footerNote ?? ''), () => setFooter(''));
  }, []);
  // Typing the next item's name starts the next bill with it, as a scan does;
  // Space and Enter still press the focused button.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key.length !== 1 || e.key === ' ' || e.ctrlKey || e.altKey || e.metaKey || e.defaultPrevented) return;
      const at = e.target as HTMLElement | null;
      if (at?.closest?.('input,textarea,select,[contenteditable]') || modalOpen()) return;
      e.preventDefault();
      startNextWith(e.key);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  const diff = money.differencePaise;
  const parts: string[] = [];
  if (diff != null) parts.push(`${t('savedBill', { amount: rupees(bill.totalPaise) })} (${t('savedWas', { amount: rupees(bill.totalPaise - diff) })})`);
  else {
    if (bill.creditPaise > 0) parts.push(t('savedBill', { amount: rupees(bill.totalPaise) }), t(isPointsNote(bill.creditNote) ? 'savedPoints' : 'savedCredit', { amount: rupees(bill.creditPaise) }));
    if (bill.extra.prevDuePaidPaise > 0) parts.push(t('savedOldDue', { amount: rupees(bill.extra.prevDuePaidPaise) }));
    if (bill.paymentMode === 'UDHAAR') {
      if (!parts.length) parts.push(t('savedBill', { amount: rupees(bill.totalPaise) }));
      parts.push(t('savedOnUdhaar', { amount: rupees(bill.totalPaise - bill.creditPaise - bill.extra.paidNowPaise) }));
    }
  }
  const headline = diff == null ? t('savedCollect')
    : diff > 0 ? t('savedCollectMore', { amount: rupees(diff) }) : diff < 0 ? t('savedGiveBack', { amount: rupees(-diff) }) : t('savedSettled');
  const balance = bill.extra.pointsBalance;
  const points = balance == null ? '' : (bill.extra.pointsEarned > 0 ? `${t('pointsEarnedNow', { n: bill.extra.pointsEarned })} · ` : '')
    + t('pointsBalanceNow', { n: balance });

  const printAgain = async () => {
    try {
      await printSavedBill(bill);
    } catch (e) {
      notice(`${t('printFailed')}: ${errorText(e)}`, 'error');
    }
  };
  const slip = async () => {
    if (!shop) return;
    try {
      const r = await printExchangeSlip(bill, shop);
      notice(t(r === 'no-printer' ? 'slipNoPrinter' : 'slipPrinted'), r === 'no-printer' ? 'error' : 'ok');
    } catch (e) {
      notice(`${t('printFailed')}: ${errorText(e)}`, 'error');
    }
  };

  return (
    <div className="h-full flex items-center justify-center gap-8 p-6 overflow-y-auto" data-screen="bill-saved">
      <div className="flex flex-col items-center gap-4 text-center min-w-0">
        <CheckCircle2 size={64} className="text-brand-600" />
        <h1 className="text-3xl font-extrabold">{t('billSaved', { label: bill.label })}</h1>
        <div data-testid="saved-money" className="flex flex-col items-center gap-1">
          <div className="text-xl font-bold text-ink-2">{headline}</div>
          {diff == null && <div className="text-4xl font-extrabold">{rupees(money.collectPaise)}</div>}
          {parts.length > 0 && <div className="text-ink-3">{parts.join(' · ')}</div>}
        </div>
        {points && <div className="text-brand-700 font-semibold">{points}</div>}
        {money.changePaise > 0 && <div className="text-xl font-bold text-brand-700">{t('changeToGive', { amount: rupees(money.changePaise) })}</div>}
        <div className="flex flex-wrap items-start justify-center gap-2">
          <Button icon={<Printer size={18} />} onClick={() => void printAgain()}>{t('printAgain')}</Button>
          <Button ref={btn} variant="primary" kbd="Enter" onClick={onNew}>{t('newBill')}</Button>
          <Button icon={<FileText size={18} />} onClick={() => setInvoice(true)}>{t(invoiceButtonKey(shop))}</Button>
          <SendBillButton bill={bill} />
          {hasVariants(shop) && bill.kind !== 'return' && (
            <Button icon={<Tag size={18} />} onClick={() => void slip()}>{t('exchangeSlip')}</Button>
          )}
        </div>
        <p className="text-sm text-ink-3">{t('nextBillHint')}</p>
      </div>
      {shop && (
        <div className="hidden min-[1300px]:block shrink-0 max-h-full overflow-y-auto">
          <ReceiptPreview bill={bill} shop={shop} note={footer} />
        </div>
      )}
      {invoice && <InvoiceDialog billId={bill.id} onClose={() => setInvoice(false)} />}
    </div>
  );
}
