// The suppliers: who the shop buys from with what it owes each on the left,
// and the chosen supplier's bills and account on the right.
import { useEffect, useRef, useState } from 'react';
import { BarChart3, CreditCard, FileText, MessageCircle, Pencil, Plus, Receipt, Search, Smartphone, Undo2, X } from 'lucide-react';
import { api, errorText, inShell } from '../core/api';
import { useAuth } from '../core/auth';
import type { PurchaseBillRow, Supplier, SupplierLedger, SupplierLedgerEntry, SupplierRow } from '../core/contract';
import { useT } from '../core/i18n';
import { formatMoney } from '../core/money';
import { useToasts } from '../core/problems';
import { usePerms } from '../core/session';
import { Avatar, Button, columnWidth, cx, listProps } from '../core/ui';
import { waChatLink } from '../core/wa';
import { PurchaseEntryDialog } from '../catalog/PurchaseEntryDialog';
import { purchaseDraft } from '../catalog/purchaseDraft';
import { restoreSupplierCollections } from '../sync/restore';
import { PaySupplierDialog } from './PaySupplierDialog';
import { SupplierEditor } from './SupplierEditor';
import { SupplierReportDialog } from './SupplierReportDialog';
import { SupplierStatement } from './SupplierStatement';
import { balanceMessage, billBadge, emptySupplier, entryKindKey, headerLine, listBalance, screenDate, shortMoney, type Tone } from './rules';
import { openChatLink } from '../core/lasting';

/** How long the list waits after the last key in the search box. */
export const LIST_DELAY_MS = 120;

type Entry = { kind: 'PURCHASE' | 'RETURN'; editId: number | null };
type DialogKind = 'new' | 'edit' | 'pay' | 'report' | 'statement';

const TONES: Record<Tone, string> = {
  brand: 'bg-brand-50 text-brand-700',
  danger: 'bg-danger-50 text-danger-700',
  accent: 'bg-accent-50 text-accent-600',
  grey: 'bg-canvas text-ink-3',
};

export function SuppliersScreen() {
  const t = useT();
  const perms = usePerms();
  // Paying, reports, bills and their reading need the buying prices too.
  const withCost = perms.inventory && perms.cost;
  const toast = useToasts((s) => s.show);
  const [query, setQuery] = useState('');
  const [rows, setRows] = useState<SupplierRow[]>([]);
  const [selected, setSelected] = useState<number | null>(null);
  const [ledger, setLedger] = useState<SupplierLedger | null>(null);
  const [tab, setTab] = useState<'bills' | 'account'>('bills');
  const [dialog, setDialog] = useState<DialogKind | null>(null);
  const [entry, setEntry] = useState<Entry | null>(null);
  const [listAsk, setListAsk] = useState(0);
  const [ledgerAsk, setLedgerAsk] = useState(0);
  const uid = useAuth((st) => st.uid);
  const [phoneBusy, setPhoneBusy] = useState(false);
  const chosenOnce = useRef(false);
  const asked = useRef(0);
  const waited = useRef(true);

  useEffect(() => {
    const ask = ++asked.current;
    const load = () => {
      api.listSuppliers(query).then((r) => {
        if (ask !== asked.current) return;
        setRows(r);
        if (!chosenOnce.current) {
          chosenOnce.current = true;
          // A purchase bill left unsaved opens again where it was.
          const draft = purchaseDraft();
          const kept = draft && r.find((x) => x.supplier.id === draft.supplierId);
          setSelected(kept ? draft.supplierId : r[0]?.supplier.id ?? null);
          if (kept) setEntry({ kind: draft.kind, editId: null });
        }
      }, (e) => toast(errorText(e), 'error'));
    };
    // A reload after a dialog asks at once; typing waits for the last key.
    if (!waited.current) {
      waited.current = true;
      load();
      return;
    }
    const timer = setTimeout(load, LIST_DELAY_MS);
    return () => clearTimeout(timer);
  }, [query, listAsk, toast]);

  useEffect(() => {
    if (selected == null) {
      setLedger(null);
      return;
    }
    let live = true;
    api.supplierLedger(selected).then((l) => live && setLedger(l), () => live && setLedger(null));
    return () => {
      live = false;
    };
  }, [selected, ledgerAsk]);

  const reloadList = () => {
    waited.current = false;
    setListAsk((n) => n + 1);
  };
  const reload = () => {
    reloadList();
    setLedgerAsk((n) => n + 1);
  };
  const close = () => setDialog(null);

  const savedSupplier = (s: Supplier) => {
    setDialog(null);
    chosenOnce.current = true;
    setSelected(s.id);
    reload();
  };
  const paid = (l: SupplierLedger) => {
    setDialog(null);
    setLedger(l);
    reloadList();
  };
  const entrySaved = () => {
    setEntry(null);
    reload();
  };

  const fromPhone = async () => {
    if (!uid) return;
    setPhoneBusy(true);
    try {
      toast(t('suppliersFromPhone', { n: await restoreSupplierCollections(uid) }), 'ok');
      reload();
    } catch (e) {
      toast(errorText(e), 'error');
    } finally {
      setPhoneBusy(false);
    }
  };

  const s = ledger?.supplier;
  // A chat opened for the shop to send by hand: a supplier is no customer
  // of the shop's automatic WhatsApp.
  const sendBalance = async () => {
    if (!ledger || !s) return;
    const link = waChatLink(s.phone, balanceMessage(t, ledger));
    if (!link) return;
    try {
      await openChatLink(link);
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };
  const billsWidth = columnWidth((ledger?.bills ?? []).flatMap((b) => [b.totalPaise, b.paidPaise, b.duePaise]).map(shortMoney));
  const entriesWidth = columnWidth((ledger?.entries ?? []).flatMap((e) => [e.debitPaise, e.creditPaise, e.balancePaise]).map(shortMoney));

  return (
    <div className="flex h-full min-h-0 gap-3 bg-canvas p-4" data-screen="suppliers">
      <section className="flex min-h-0 w-[380px] shrink-0 flex-col gap-2" aria-label={t('navSuppliers')}>
        <div className="flex items-center gap-2">
          <div className="relative min-w-0 flex-1">
            <Search size={18} className="absolute left-3 top-1/2 -translate-y-1/2 text-ink-3" aria-hidden />
            <input type="search" value={query} placeholder={t('searchSuppliers')} aria-label={t('searchSuppliers')}
              onChange={(e) => setQuery(e.target.value)}
              className="h-10 w-full rounded-xl border border-line-strong bg-surface pl-9 pr-9 text-sm" />
            {query && (
              <button type="button" aria-label={t('cancel')} onClick={() => setQuery('')}
                className="absolute right-1.5 top-1/2 -translate-y-1/2 rounded-lg p-1 text-ink-3 hover:bg-canvas"><X size={16} /></button>
            )}
          </div>
          <Button size="sm" variant="primary" className="h-10" icon={<Plus size={16} />} onClick={() => setDialog('new')}>{t('addSupplier')}</Button>
        </div>
        <div className="min-h-0 flex-1 overflow-auto rounded-2xl border border-line bg-surface" {...listProps(t('navSuppliers'), rows.length === 0)}>
          {rows.length === 0 ? (
            <div className="flex h-full flex-col items-center justify-center p-6 text-center">
              <p className="font-semibold text-ink-2">{t('noSuppliers')}</p>
              <p className="text-sm text-ink-3">{t('noSuppliersText')}</p>
            </div>
          ) : rows.map((r) => (
            <ListRow key={r.supplier.id} row={r} on={r.supplier.id === selected} onSelect={() => setSelected(r.supplier.id)} />
          ))}
        </div>
        {perms.cost && <Button size="sm" icon={<BarChart3 size={16} />} onClick={() => setDialog('report')}>{t('supplierReports')}</Button>}
        {inShell && uid && (
          <Button size="sm" icon={<Smartphone size={16} />} disabled={phoneBusy} onClick={() => void fromPhone()}>{t('suppliersGetFromPhone')}</Button>
        )}
      </section>

      <section className="flex min-h-0 min-w-0 flex-1 flex-col rounded-2xl border border-line bg-surface" aria-label={s?.name || t('pickSupplier')}>
        {ledger && s ? (
          <>
            <div className="flex flex-wrap items-start gap-3 border-b border-line px-4 py-3" data-testid="supplier-head">
              <Avatar name={s.name} size={52} />
              <div className="min-w-[200px] flex-1">
                <h2 className="break-words text-lg font-bold">{s.name}</h2>
                <div className="break-words text-sm text-ink-2">{headerLine(t, s)}</div>
              </div>
              <div className="shrink-0 text-right">
                <div className="text-xs font-semibold text-ink-3">{t(ledger.balancePaise >= 0 ? 'supplierWeOwe' : 'supplierAdvanceGiven')}</div>
                <div className={cx('text-2xl font-bold tabular-nums', ledger.balancePaise > 0 ? 'text-danger-600' : 'text-brand-700')}>
                  {formatMoney(Math.abs(ledger.balancePaise))}
                </div>
                {ledger.overduePaise > 0 && (
                  <div className="text-sm font-semibold text-danger-600">{t('supplierOverdueAmount', { amount: shortMoney(ledger.overduePaise) })}</div>
                )}
              </div>
            </div>
            <div className="flex flex-wrap items-center gap-1.5 border-b border-line px-4 py-2">
              {withCost && (
                <>
                  <Button size="sm" variant="primary" icon={<Receipt size={16} />} onClick={() => setEntry({ kind: 'PURCHASE', editId: null })}>{t('newPurchase')}</Button>
                  <Button size="sm" icon={<CreditCard size={16} />} onClick={() => setDialog('pay')}>{t('paySupplier')}</Button>
                  <Button size="sm" icon={<Undo2 size={16} />} onClick={() => setEntry({ kind: 'RETURN', editId: null })}>{t('returnToSupplier')}</Button>
                </>
              )}
              <Button size="sm" icon={<Pencil size={16} />} onClick={() => setDialog('edit')}>{t('edit')}</Button>
              <Button size="sm" icon={<FileText size={16} />} onClick={() => setDialog('statement')}>{t('rStatement')}</Button>
              <Button size="sm" icon={<MessageCircle size={16} />} disabled={!waChatLink(s.phone, '')} onClick={() => void sendBalance()}>WhatsApp</Button>
              <div role="tablist" className="ml-auto inline-flex rounded-xl bg-canvas p-1">
                {(['bills', 'account'] as const).map((k) => (
                  <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setTab(k)}
                    className={cx('h-8 rounded-lg px-3 text-sm font-semibold', tab === k ? 'bg-surface text-ink shadow-sm' : 'text-ink-2')}>
                    {t(k === 'bills' ? 'supplierBills' : 'supplierAccount')}
                  </button>
                ))}
              </div>
            </div>
            <div className="min-h-0 flex-1 overflow-auto px-4 py-2" {...listProps(t(tab === 'bills' ? 'supplierBills' : 'supplierAccount'), (tab === 'bills' ? ledger.bills : ledger.entries).length === 0)}>
              {tab === 'bills'
                ? ledger.bills.length === 0
                  ? <p className="p-6 text-center text-ink-3">{t('noPurchases')}</p>
                  : ledger.bills.map((b) => (
                    <BillLine key={b.id} bill={b} width={billsWidth} onOpen={withCost ? () => setEntry({ kind: 'PURCHASE', editId: b.id }) : undefined} />
                  ))
                : [...ledger.entries].reverse().map((e, i) => <EntryLine key={`${e.kind}-${e.refId ?? 0}-${i}`} entry={e} width={entriesWidth} />)}
            </div>
          </>
        ) : (
          <p className="flex flex-1 items-center justify-center p-8 text-center text-ink-3">{t('pickSupplier')}</p>
        )}
      </section>

      {dialog === 'new' && <SupplierEditor supplier={emptySupplier()} onSaved={savedSupplier} onClose={close} />}
      {dialog === 'edit' && s && <SupplierEditor supplier={s} onSaved={savedSupplier} onClose={close} />}
      {dialog === 'pay' && ledger && withCost && <PaySupplierDialog ledger={ledger} onSaved={paid} onClose={close} />}
      {dialog === 'report' && perms.cost && <SupplierReportDialog onClose={close} />}
      {dialog === 'statement' && ledger && <SupplierStatement ledger={ledger} onClose={close} />}
      {entry && s && withCost && (
        <PurchaseEntryDialog supplier={s} kind={entry.kind} editId={entry.editId} onClose={() => setEntry(null)} onSaved={entrySaved} />
      )}
    </div>
  );
}

function ListRow({ row, on, onSelect }: { row: SupplierRow; on: boolean; onSelect: () => void }) {
  const t = useT();
  const s = row.supplier;
  const balance = listBalance(t, row.balancePaise);
  return (
    <div role="listitem">
      <button type="button" onClick={onSelect} aria-current={on || undefined}
        className={cx('flex w-full items-center gap-3 border-b border-line px-3 py-2 text-left', on ? 'bg-brand-50' : 'hover:bg-canvas')}>
        <Avatar name={s.name} size={40} />
        <div className="min-w-0 flex-1">
          <div className="truncate font-semibold">{s.name}</div>
          <div className="truncate text-xs text-ink-3">{s.phone || s.category || '—'}</div>
        </div>
        <div className="shrink-0 text-right">
          <div className={cx('tabular-nums', balance.tone === 'owe' ? 'font-bold text-danger-600' : balance.tone === 'advance' ? 'font-semibold text-brand-700' : 'text-ink-3')}>
            {balance.text}
          </div>
          {row.overduePaise > 0 && <div className="text-[11px] font-semibold text-danger-600">{t('supplierOverdue')}</div>}
        </div>
      </button>
    </div>
  );
}

function BillLine({ bill: b, width, onOpen }: { bill: PurchaseBillRow; width: string; onOpen?: () => void }) {
  const t = useT();
  const badge = billBadge(t, b);
  const body = (
    <>
      <div className="min-w-0 flex-1">
        {/* A supplier's long bill number breaks onto a second line: it is the row's name. */}
        <div className="font-semibold [overflow-wrap:anywhere]">{b.billNumber || '—'}</div>
        <div className="text-xs text-ink-3">
          {screenDate(b.billDate)}{b.dueDate ? ` · ${t('dueOn', { date: screenDate(b.dueDate) })}` : ''}
        </div>
      </div>
      <div className="shrink-0 text-right tabular-nums" style={{ width }}>{shortMoney(b.totalPaise)}</div>
      <div className="shrink-0 text-right tabular-nums text-brand-700" style={{ width }}>{shortMoney(b.paidPaise)}</div>
      <div className="shrink-0 text-right font-bold tabular-nums" style={{ width }}>{shortMoney(b.duePaise)}</div>
      <span className={cx('w-28 shrink-0 rounded-full px-2 py-0.5 text-center text-xs font-semibold', TONES[badge.tone])}>{badge.text}</span>
    </>
  );
  const line = 'flex w-full items-center gap-3 border-b border-line py-2 text-left text-sm';
  return (
    <div role="listitem">
      {onOpen ? (
        <button type="button" title={t('editPurchase')} onClick={onOpen} className={cx(line, 'hover:bg-canvas')}>{body}</button>
      ) : <div className={line}>{body}</div>}
    </div>
  );
}

function EntryLine({ entry: e, width }: { entry: SupplierLedgerEntry; width: string }) {
  const t = useT();
  return (
    <div role="listitem" className="flex items-center gap-3 border-b border-line py-2 text-sm">
      <div className="w-20 shrink-0 text-xs font-semibold text-ink-2">{screenDate(e.date)}</div>
      <div className="min-w-0 flex-1 break-words">
        <span className="font-semibold">{t(entryKindKey(e.kind))}</span>
        {e.label && <span className="text-ink-3">{` ${e.label}`}</span>}
      </div>
      <div className="shrink-0 text-right tabular-nums text-danger-600" style={{ width }}>{e.debitPaise ? shortMoney(e.debitPaise) : ''}</div>
      <div className="shrink-0 text-right tabular-nums text-brand-700" style={{ width }}>{e.creditPaise ? shortMoney(e.creditPaise) : ''}</div>
      <div className="shrink-0 text-right font-bold tabular-nums" style={{ width }}>{shortMoney(e.balancePaise)}</div>
    </div>
  );
}
