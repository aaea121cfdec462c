// The open bill: its status, the receipt as printed, and what can be done
// with it (print, WhatsApp, GST invoice, change, delete, its history).
import { useState } from 'react';
import { ChevronDown, ChevronRight, FileText, MessageCircle, Pencil, Printer, Trash2 } from 'lucide-react';
import { api, errorText } from '../core/api';
import { ConfirmDialog } from '../core/ConfirmDialog';
import { useLang, useT } from '../core/i18n';
import { coreMessage } from '../core/notes';
import { useToasts } from '../core/problems';
import type { SavedBill } from '../core/records';
import type { ScreenKey } from '../core/registry';
import { useShop } from '../core/shop';
import { invoiceButtonKey } from '../printing/invoice';
import { Button, cx, sentence } from '../core/ui';
import { cartStore } from '../billing/cart';
import { printSavedBill } from '../printing/print';
import { ReceiptPreview } from '../printing/ReceiptPreview';
import { loadForEdit } from './actions';
import { SendBillButton } from '../wa/SendBillButton';
import { modeName, openBillStatus, shortMoney } from './rules';
import { useBills } from './store';
import { shownAt } from '../core/days';

const STATUS_TONE = {
  paid: 'bg-brand-100 text-brand-800', settled: 'bg-brand-100 text-brand-800',
  partial: 'bg-amber-100 text-amber-800', due: 'bg-danger-100 text-danger-700',
} as const;

const badge = 'text-xs font-semibold rounded-md px-2 py-0.5 whitespace-nowrap';

export function BillDetail({ bill, onNavigate }: { bill: SavedBill; onNavigate: (key: ScreenKey) => void }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const shop = useShop((s) => s.shop);
  const toast = useToasts((s) => s.show);
  const { editReason, versions, historyOpen, toggleHistory, setInvoice, closeBill, reload } = useBills();
  const [ask, setAsk] = useState<'edit' | 'delete' | null>(null);
  const [reason, setReason] = useState('');
  const [busy, setBusy] = useState(false);
  const listed = useBills((s) => s.page.rows.find((r) => r.id === bill.id));
  const { status, duePaise } = openBillStatus(bill, listed);
  const canChange = editReason === null;

  const printAgain = async () => {
    try {
      await printSavedBill(bill, { openDrawer: false });
    } catch (e) {
      toast(`${t('printFailed')}: ${errorText(e)}`, 'error');
    }
  };

  const change = async () => {
    setAsk(null);
    setBusy(true);
    try {
      await loadForEdit(bill, shop);
      onNavigate('billing');
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    setAsk(null);
    setBusy(true);
    try {
      await api.deleteBill(bill.id, reason.trim());
      toast(t('billDeleted', { label: bill.label }));
      closeBill();
      reload();
    } catch (e) {
      toast(errorText(e), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex-1 min-h-0 rounded-2xl border border-line bg-surface p-2.5 flex flex-col gap-2.5" data-testid="bill-detail">
      <div className="flex items-center gap-1.5 flex-wrap">
        <span className="font-bold">{`#${bill.label}`}</span>
        {status && (
          <span className={cx(badge, STATUS_TONE[status])}>
            {t(`status_${status}`) + (status === 'partial' || status === 'due' ? ` · ${shortMoney(duePaise)}` : '')}
          </span>
        )}
        {bill.extra.backDated && <span className={cx(badge, 'bg-amber-100 text-amber-800')}>{t('backDate')}</span>}
        {bill.extra.madeBy && <span className={cx(badge, 'bg-canvas text-ink-2')}>{t('madeBy', { name: bill.extra.madeBy })}</span>}
      </div>

      <div className="grid grid-cols-2 gap-2">
        <Button size="sm" icon={<Printer size={16} />} onClick={() => void printAgain()}>{t('printAgain')}</Button>
        <SendBillButton bill={bill} size="sm" icon={<MessageCircle size={16} />} label={t('billsWhatsApp')} />
        <Button size="sm" icon={<FileText size={16} />} onClick={() => setInvoice(bill.id)}>{t(invoiceButtonKey(shop))}</Button>
        <Button size="sm" icon={<Pencil size={16} />} disabled={!canChange || busy}
          onClick={() => (cartStore.getState().items.length > 0 ? setAsk('edit') : void change())}>
          {t('editBill')}
        </Button>
        <Button size="sm" variant="danger" className="col-span-2" icon={<Trash2 size={16} />} disabled={!canChange || busy}
          onClick={() => {
            setReason('');
            setAsk('delete');
          }}>
          {t('deleteBill')}
        </Button>
      </div>
      {typeof editReason === 'string' && (
        <p className="rounded-xl bg-amber-50 border border-amber-200 px-3 py-2 text-sm text-amber-900" data-testid="edit-reason">{sentence(coreMessage(t, editReason))}</p>
      )}

      {/* Reachable by Tab, so the keys can scroll a long bill. */}
      <div tabIndex={0} aria-label={t('billScroller', { label: bill.label })}
        className="flex-1 min-h-0 overflow-auto flex flex-col gap-2.5 [&>*]:shrink-0 rounded-lg outline-none focus-visible:ring-2 focus-visible:ring-brand-200">
        {versions.length > 0 && (
          <div className="flex flex-col gap-1.5">
            <button type="button" aria-expanded={historyOpen} onClick={toggleHistory}
              className="flex items-center gap-1 text-sm font-semibold text-ink hover:underline text-left">
              {historyOpen ? <ChevronDown size={16} aria-hidden /> : <ChevronRight size={16} aria-hidden />}
              {t('editHistory', { n: versions.length })}
            </button>
            {historyOpen && (
              <ul className="flex flex-col gap-1.5" data-testid="bill-versions">
                {versions.map((v, i) => (
                  <li key={`${v.at}-${i}`} className="rounded-lg bg-canvas px-2.5 py-1.5 text-xs text-ink-2">
                    <div className="font-semibold text-ink">
                      {t(`version_${v.kind}`) + (v.byName ? ` · ${v.byName}` : '')}
                      <span className="font-normal text-ink-3">{` · ${shownAt(v.at, 'dayMonthTime', lang)}`}</span>
                    </div>
                    <div>
                      {`${t('versionBefore')}: ${shortMoney(v.before.totalPaise)} · ${modeName(t, v.before.paymentMode)} · ` +
                        `${t('items')} ${v.before.lines.length}` + (v.before.customer?.name ? ` · ${v.before.customer.name}` : '')}
                    </div>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
        <div className="rounded-xl border border-line bg-white p-1 text-black">
          <ReceiptPreview bill={bill} shop={shop ?? { name: '' }} />
        </div>
      </div>

      {ask === 'edit' && (
        <ConfirmDialog title={t('editReplacesCart')} yes={t('editBill')} no={t('cancel')} onYes={() => void change()} onNo={() => setAsk(null)} />
      )}
      {ask === 'delete' && (
        <ConfirmDialog title={t('deleteBillQ', { label: bill.label })} icon={<Trash2 size={22} />} yes={t('deleteBill')} no={t('cancel')}
          onYes={() => void remove()} onNo={() => setAsk(null)}>
          <label className="mb-5 flex flex-col gap-1 text-left text-sm">
            <span className="font-semibold text-ink-2">{t('deleteReason')}</span>
            <input autoFocus maxLength={200} value={reason} onChange={(e) => setReason(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') void remove();
              }}
              className="h-10 rounded-xl border border-line-strong bg-surface px-3" />
          </label>
        </ConfirmDialog>
      )}
    </div>
  );
}
