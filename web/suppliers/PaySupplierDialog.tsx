// Pays a supplier: an amount, how it went, against which bill, and a UPI QR
// to pay from the phone.
import { useEffect, useRef, useState } from 'react';
import { api, errorText } from '../core/api';
import type { SupplierLedger } from '../core/contract';
import { useT } from '../core/i18n';
import { Button } from '../core/ui';
import { parseRupees, paiseToInput } from '../catalog/values';
import { ErrorLine, Field, MoneyInput, Modal, inputClass } from '../catalog/widgets';
import { svgDataUrl } from '../printing/receipt';
import { Choices, enterSaves } from './Choices';
import { billChoice, shortMoney } from './rules';

/** How long the QR waits after the last change of amount or mode. */
export const QR_DELAY_MS = 200;

type Mode = 'CASH' | 'UPI' | 'BANK' | 'CHEQUE';

export function PaySupplierDialog({ ledger, onSaved, onClose }: { ledger: SupplierLedger; onSaved: (l: SupplierLedger) => void; onClose: () => void }) {
  const t = useT();
  const s = ledger.supplier;
  const [amount, setAmount] = useState(() => (ledger.balancePaise > 0 ? paiseToInput(ledger.balancePaise) : ''));
  const [mode, setMode] = useState<Mode>('CASH');
  const [billId, setBillId] = useState<number | null>(null);
  const [reference, setReference] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [qr, setQr] = useState('');
  const [saving, setSaving] = useState(false);
  const paise = parseRupees(amount) ?? 0;
  const open = ledger.bills.filter((b) => b.duePaise > 0);
  const body = useRef<HTMLDivElement>(null);
  useEffect(() => {
    body.current?.querySelector('input')?.focus();
  }, []);

  useEffect(() => {
    setQr('');
    if (mode !== 'UPI' || !s.upiId || paise <= 0 || s.id == null) return;
    let live = true;
    const timer = setTimeout(() => {
      api.supplierUpiQr(s.id!, paise).then((svg) => live && setQr(svg || ''), () => live && setQr(''));
    }, QR_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [mode, paise, s.id, s.upiId]);

  const save = async () => {
    if (paise <= 0 || saving || s.id == null) return;
    setSaving(true);
    setError(null);
    try {
      onSaved(await api.paySupplier(s.id, billId, paise, mode, reference, ''));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal title={<><span className="block text-sm font-normal text-ink-3">{s.name}</span>{t('paySupplier')}</>} label={t('paySupplier')}
      onClose={onClose} width={520}
      footer={
        <div className="flex w-full flex-col gap-2">
          <ErrorLine text={error} />
          <div className="flex justify-end gap-2">
            <Button onClick={onClose}>{t('cancel')}</Button>
            <Button variant="primary" disabled={paise <= 0 || saving} onClick={() => void save()}>{t('save')}</Button>
          </div>
        </div>
      }>
      <div ref={body} className="flex flex-col gap-3" onKeyDown={(e) => enterSaves(e, save)}>
        <Field label={t('amount')}>
          {(id) => <MoneyInput id={id} value={amount} onChange={setAmount} />}
        </Field>
        <Choices label={t('paySupplier')} value={mode} onChange={setMode}
          items={[['CASH', t('cash')], ['UPI', t('upi')], ['BANK', t('payBank')], ['CHEQUE', t('payCheque')]]} />
        {qr && (
          <div className="flex items-center gap-3 rounded-xl border border-line p-2" data-testid="supplier-qr">
            <img src={svgDataUrl(qr)} alt="UPI QR" width={128} className="shrink-0 bg-white" />
            <div className="min-w-0 text-sm">
              <div className="font-semibold">{t('supplierScanPay', { amount: shortMoney(paise) })}</div>
              <div className="break-all text-ink-2">{s.upiId}</div>
              <div className="text-ink-3">{t('supplierScanPayHint')}</div>
            </div>
          </div>
        )}
        {mode !== 'CASH' && (
          <Field label={t('payReference')}>
            {(id) => <input id={id} className={inputClass} value={reference} onChange={(e) => setReference(e.target.value)} />}
          </Field>
        )}
        {open.length > 0 && (
          <Field label={t('payAgainst')}>
            {(id) => (
              <select id={id} className={inputClass} value={billId ?? ''} onChange={(e) => setBillId(e.target.value === '' ? null : Number(e.target.value))}>
                <option value="">{t('payOnAccount')}</option>
                {open.map((b) => <option key={b.id} value={b.id}>{billChoice(t, b)}</option>)}
              </select>
            )}
          </Field>
        )}
      </div>
    </Modal>
  );
}
