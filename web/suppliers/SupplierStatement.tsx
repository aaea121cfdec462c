// A supplier's statement of account on A4, to print and hand over. The page
// is in English whatever the screen's language, but for the entries' kinds.
import { useState } from 'react';
import { Printer } from 'lucide-react';
import type { SupplierLedger } from '../core/contract';
import { useT } from '../core/i18n';
import { useShop } from '../core/shop';
import { Button, cx } from '../core/ui';
import { Modal } from '../catalog/widgets';
import { printMarked } from '../printing/InvoiceDialog';
import { entryKindKey, sheetDate, shortMoney } from './rules';

export const PAGE_RULE = '@page { size: A4; margin: 12mm; }';

const joined = (parts: string[]) => parts.map((p) => p.trim()).filter(Boolean).join(' · ');

function Box({ label, value }: { label: string; value: number }) {
  return (
    <div className="border border-black px-2 py-1">
      <div className="text-[11px] text-gray-600">{label}</div>
      <div className="text-[14px] font-bold tabular-nums">{shortMoney(value)}</div>
    </div>
  );
}

export function SupplierStatement({ ledger, onClose }: { ledger: SupplierLedger; onClose: () => void }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const [now] = useState(() => Date.now());
  const s = ledger.supplier;
  const owe = ledger.balancePaise >= 0;
  const th = 'border-b-2 border-black px-1.5 py-1 text-left';
  const td = 'border-b border-gray-300 px-1.5 py-1 align-top';
  const title = `${t('rStatement')} · ${s.name}`;
  // Escape does not close the statement: it stays until closed on purpose.
  return (
    <Modal title={title} label={t('rStatement')} onClose={onClose} width={820} blocked={() => true}
      footer={
        <div className="flex w-full justify-end">
          <Button variant="primary" icon={<Printer size={16} />} onClick={() => printMarked('printing-invoice', PAGE_RULE, 80)}>{t('print')}</Button>
        </div>
      }>
      <div className="print-area bg-canvas p-2">
        <div className="print-invoice mx-auto w-[190mm] max-w-full bg-white p-[8mm] text-[#111]" data-testid="supplier-sheet">
          <div className="mb-3 flex items-start justify-between gap-4 border-b-[3px] border-black pb-2">
            <div className="min-w-0">
              <div className="break-words text-[20px] font-extrabold">{shop?.name}</div>
              <div className="break-words text-[12px]">{joined([shop?.phone ?? '', shop?.address ?? ''])}</div>
            </div>
            <div className="shrink-0 text-right">
              <div className="text-[15px] font-bold tracking-wider">STATEMENT OF ACCOUNT</div>
              <div className="text-[12px]">{`Generated on ${sheetDate(now)}`}</div>
            </div>
          </div>
          <div className="mb-3 flex items-start justify-between gap-4 border border-black p-2">
            <div className="min-w-0">
              <div className="break-words text-[15px] font-bold">{s.name}</div>
              <div className="break-words text-[12px]">{joined([s.phone, s.gstin ? `GSTIN ${s.gstin}` : '', s.address])}</div>
            </div>
            <div className="shrink-0 text-right">
              <div className="text-[11px] text-gray-600">{owe ? 'Balance to pay' : 'Advance paid'}</div>
              <div className="text-[18px] font-extrabold tabular-nums">{shortMoney(Math.abs(ledger.balancePaise))}</div>
            </div>
          </div>
          <div className="mb-3 grid grid-cols-4 gap-2">
            <Box label="Purchased" value={ledger.totalPurchasedPaise} />
            <Box label="Returned" value={ledger.totalReturnedPaise} />
            <Box label="Paid" value={ledger.totalPaidPaise} />
            <Box label="Overdue" value={ledger.overduePaise} />
          </div>
          <table className="w-full border-collapse text-[12px]">
            <thead>
              <tr>
                <th className={th}>Date</th>
                <th className={th}>Particulars</th>
                <th className={cx(th, 'text-right')}>Purchase (+)</th>
                <th className={cx(th, 'text-right')}>Paid / Return (−)</th>
                <th className={cx(th, 'text-right')}>Balance</th>
              </tr>
            </thead>
            <tbody>
              {ledger.entries.map((e, i) => (
                <tr key={i}>
                  <td className={cx(td, 'whitespace-nowrap')}>{sheetDate(e.date)}</td>
                  <td className={cx(td, 'break-words')}>{`${t(entryKindKey(e.kind))} ${e.label}`.trim()}</td>
                  <td className={cx(td, 'text-right tabular-nums')}>{e.debitPaise ? shortMoney(e.debitPaise) : ''}</td>
                  <td className={cx(td, 'text-right tabular-nums')}>{e.creditPaise ? shortMoney(e.creditPaise) : ''}</td>
                  <td className={cx(td, 'text-right tabular-nums')}>{shortMoney(e.balancePaise)}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <p className="mt-3 text-right text-[13px] font-bold">
            {`Closing balance: ${shortMoney(Math.abs(ledger.balancePaise))} ${owe ? 'to pay' : 'advance'}`}
          </p>
          <p className="mt-6 text-center text-[10px] text-gray-500">Made with Tavrelon</p>
        </div>
      </div>
    </Modal>
  );
}
