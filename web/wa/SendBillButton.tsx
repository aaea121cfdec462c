// The button that sends a saved bill on WhatsApp; for a bill without a
// customer phone it opens a small panel that asks for the number first.
import { useLayoutEffect, useRef, useState } from 'react';
import { MessageCircle, X } from 'lucide-react';
import { errorText } from '../core/api';
import type { Customer } from '../core/contract';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import type { SavedBill } from '../core/records';
import { useShop } from '../core/shop';
import { Button, type ButtonProps } from '../core/ui';
import { WaMessageTracker } from './Outbox';
import { panelDigits, panelNumberOk } from './rules';
import { panelCustomer, sendBillOnWhatsApp, waMode } from './sendBill';

const fieldClass = 'h-10 w-full min-w-0 rounded-lg border border-line-strong bg-surface px-3 text-base outline-none focus:border-brand-600';

export function SendBillButton({ bill, label, ...rest }: { bill: SavedBill; label?: string } & Omit<ButtonProps, 'onClick'>) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const toast = useToasts((s) => s.show);
  const [busy, setBusy] = useState(false);
  const [tracked, setTracked] = useState(0);
  const [panel, setPanel] = useState(false);
  const [digits, setDigits] = useState('');
  const [name, setName] = useState('');
  const mobile = useRef<HTMLInputElement>(null);
  // Before the panel is painted, so that the first digit typed lands in it.
  useLayoutEffect(() => {
    if (panel) mobile.current?.focus();
  }, [panel]);

  const send = async (b: SavedBill): Promise<boolean> => {
    setBusy(true);
    try {
      const notice = await sendBillOnWhatsApp(b, shop, t);
      if (notice?.text) toast(notice.text, notice.error ? 'error' : 'ok');
      if (notice?.id) setTracked(notice.id);
      return !notice?.error;
    } catch (e) {
      toast(errorText(e), 'error');
      return false;
    } finally {
      setBusy(false);
    }
  };

  const sendFromPanel = async () => {
    if (busy || !panelNumberOk(digits)) return;
    let customer: Customer;
    setBusy(true);
    try {
      customer = await panelCustomer(digits, name, await waMode(), t);
    } catch (e) {
      toast(errorText(e), 'error');
      setBusy(false);
      return;
    }
    if (await send({ ...bill, customer })) {
      setPanel(false);
      setDigits('');
      setName('');
    }
  };

  const onKey = (e: React.KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      void sendFromPanel();
    } else if (e.key === 'Escape' && e.target === mobile.current) {
      e.preventDefault();
      setPanel(false);
    }
  };

  return (
    <div className="relative inline-flex flex-col items-stretch gap-2">
      {panel && (
        <div role="group" aria-label={t('waSendBillTo')} onKeyDown={onKey}
          className="absolute bottom-full mb-2 z-30 w-80 rounded-xl border border-line bg-surface shadow-pop p-4 flex flex-col gap-2.5 text-left">
          <div className="flex items-center gap-2">
            <span className="font-bold flex-1">{t('waSendBillTo')}</span>
            <button type="button" aria-label={t('cancel')} onClick={() => setPanel(false)} className="text-ink-3 hover:text-ink p-1 rounded-lg cursor-pointer">
              <X size={18} />
            </button>
          </div>
          <div className="flex items-center gap-2">
            <span className="font-semibold text-ink-2 num">+91</span>
            <input ref={mobile} data-scan-target="wa-send" inputMode="numeric" autoComplete="off" placeholder="98765 43210"
              aria-label={t('waSendBillMobile')} value={digits} onChange={(e) => setDigits(panelDigits(e.target.value))} className={fieldClass + ' num'} />
          </div>
          <input autoComplete="off" placeholder={t('waSendBillName')} aria-label={t('waSendBillName')} value={name}
            onChange={(e) => setName(e.target.value)} className={fieldClass} />
          <p className="text-xs text-ink-3">{t('waSendBillHint')}</p>
          <Button variant="primary" disabled={busy || !panelNumberOk(digits)} onClick={() => void sendFromPanel()}>{t('waSendBillButton')}</Button>
        </div>
      )}
      <Button icon={<MessageCircle size={18} />} {...rest} disabled={busy || rest.disabled}
        onClick={() => (bill.customer?.phone ? void send(bill) : setPanel((p) => !p))}>
        {label ?? t('sendWhatsApp')}
      </Button>
      {tracked > 0 && <WaMessageTracker id={tracked} />}
    </div>
  );
}
