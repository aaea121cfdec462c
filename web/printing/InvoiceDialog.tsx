// The GST invoice dialog: buyer, design, paper and switches beside the page
// as it prints; printing goes through the browser's print window.
import { useEffect, useRef, useState } from 'react';
import { X } from 'lucide-react';
import { api, errorText } from '../core/api';
import { inWindow } from '../core/shell';
import { useModal } from '../core/modal';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { Button } from '../core/ui';
import { invoiceDue, type GstInvoice } from './records';
import { cleanGstin, invoiceDesigns, storeDesign, storedDesign, type InvoiceDesign } from './invoice';
import { InvoiceSheet } from './InvoiceSheet';

/** Prints one marked part of the page with its own page rule, and cleans up after the print window. */
export function printMarked(bodyClass: string, pageRule: string, delayMs: number, after?: () => void): void {
  const style = document.createElement('style');
  // The page's style policy admits only styles that carry its nonce.
  style.nonce = document.querySelector<HTMLStyleElement>('style[nonce]')?.nonce ?? '';
  style.textContent = pageRule;
  document.head.appendChild(style);
  document.body.classList.add(bodyClass);
  let cleaned = false;
  const done = () => {
    if (cleaned) return;
    cleaned = true;
    style.remove();
    document.body.classList.remove(bodyClass);
    window.removeEventListener('afterprint', done);
    after?.();
  };
  window.addEventListener('afterprint', done);
  // print() returns once the print window is closed; some browsers send no afterprint.
  setTimeout(() => {
    window.print();
    done();
  }, delayMs);
}

export function InvoiceDialog({ billId, onClose }: { billId: number; onClose: () => void }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const toast = useToasts((s) => s.show);
  const [inv, setInv] = useState<GstInvoice | null>(null);
  const [buyerName, setBuyerName] = useState('');
  const [buyerGstin, setBuyerGstin] = useState('');
  const [paper, setPaper] = useState<'A4' | 'A5'>('A4');
  const [design, setDesign] = useState<InvoiceDesign>(storedDesign);
  const [stamp, setStamp] = useState(true);
  const [mrp, setMrp] = useState(true);
  const [logo, setLogo] = useState('');
  const [qrSvg, setQrSvg] = useState('');

  const take = (v: GstInvoice) => {
    setInv(v);
    setBuyerName(v.buyerName || v.bill.customer?.name || '');
    setBuyerGstin(v.buyerGstin);
  };

  useEffect(() => {
    let live = true;
    api.shopLogo().then((l) => live && setLogo(typeof l === 'string' ? l : ''), () => {});
    api.billInvoice(billId).then(
      (v) => {
        if (!live) return;
        take(v);
        const due = invoiceDue(v);
        if (due > 0 && useShop.getState().shop?.upiId) {
          api.upiQr(due).then((q) => live && setQrSvg(typeof q === 'string' ? q : ''), () => {});
        }
      },
      (e) => live && toast(errorText(e), 'error'),
    );
    return () => {
      live = false;
    };
  }, [billId, toast]);

  const dialogBox = useRef<HTMLDivElement>(null);
  useModal(dialogBox, onClose);

  const print = async () => {
    if (!inv) return;
    if (buyerName !== inv.buyerName || buyerGstin !== inv.buyerGstin) {
      try {
        take(await api.setInvoiceBuyer(billId, buyerName, buyerGstin));
      } catch (e) {
        toast(errorText(e), 'error');
        return;
      }
    }
    printMarked('printing-invoice', `@page { size: ${paper}; margin: 10mm; }`, 80);
  };

  const chooseDesign = (d: InvoiceDesign) => {
    setDesign(d);
    storeDesign(d);
  };

  const field = 'h-10 w-full rounded-lg border border-line-strong bg-surface px-3 text-base';
  const label = 'mb-1 block text-sm font-semibold text-ink-2';
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/40 p-4" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={dialogBox} tabIndex={-1} role="dialog" aria-modal aria-label={t('invoiceTitle')} className="outline-none flex max-h-full w-full max-w-[1180px] flex-col overflow-hidden rounded-2xl bg-surface shadow-xl">
        <div className="flex items-center justify-between border-b border-line px-5 py-3">
          <h2 className="text-lg font-bold">{t('invoiceTitle')}</h2>
          <Button variant="ghost" size="sm" aria-label={t('printClose')} onClick={onClose} icon={<X size={18} />} />
        </div>
        <div className="flex min-h-0 flex-1 gap-4 overflow-hidden p-4">
          <div className="min-w-0 flex-1 overflow-auto rounded-xl bg-canvas p-3">
            {inv && shop ? (
              <div className="invoice-preview" style={{ width: 'fit-content', margin: '0 auto' }}>
                <InvoiceSheet inv={inv} shop={shop} look={{ design, paper, stamp, mrp, buyerName, buyerGstin, logo, qrSvg }} />
              </div>
            ) : null}
          </div>
          <div className="flex w-72 shrink-0 flex-col gap-3 overflow-y-auto">
            <div>
              <label className={label} htmlFor="inv-buyer">{t('invoiceBuyer')}</label>
              <input id="inv-buyer" className={field} value={buyerName} onChange={(e) => setBuyerName(e.target.value)} />
            </div>
            {/* Only a GST-registered shop's invoice carries the buyer's GSTIN and the tax split it decides. */}
            {shop?.gstEnabled && (
              <div>
                <label className={label} htmlFor="inv-gstin">{t('invoiceBuyerGstin')}</label>
                <input id="inv-gstin" className={field} value={buyerGstin} onChange={(e) => setBuyerGstin(cleanGstin(e.target.value))} />
                <p className="mt-1 text-xs text-ink-3">{t('invoiceGstinHint')}</p>
              </div>
            )}
            <div>
              <label className={label} htmlFor="inv-design">{t('invoiceDesign')}</label>
              <select id="inv-design" className={field} value={design} onChange={(e) => chooseDesign(e.target.value as InvoiceDesign)}>
                {invoiceDesigns.map((d) => <option key={d.id} value={d.id}>{t(d.label)}</option>)}
              </select>
            </div>
            <label className="flex items-center gap-2 text-base">
              <input type="checkbox" className="h-5 w-5" checked={stamp} onChange={(e) => setStamp(e.target.checked)} />
              {t('invoiceStamp')}
            </label>
            <label className="flex items-center gap-2 text-base">
              <input type="checkbox" className="h-5 w-5" checked={mrp} onChange={(e) => setMrp(e.target.checked)} />
              {t('invoiceMrp')}
            </label>
            <div>
              <label className={label} htmlFor="inv-paper">{t('invoicePaper')}</label>
              <select id="inv-paper" className={field} value={paper} onChange={(e) => setPaper(e.target.value as 'A4' | 'A5')}>
                <option value="A4">A4</option>
                <option value="A5">A5</option>
              </select>
            </div>
            <Button variant="primary" disabled={!inv} onClick={() => void print()}>{t('invoicePrint')}</Button>
            <p className="text-xs text-ink-3">{t(inWindow ? 'invoicePdfHintWindow' : 'invoicePdfHint')}</p>
          </div>
        </div>
      </div>
    </div>
  );
}
