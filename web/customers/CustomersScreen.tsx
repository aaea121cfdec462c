// The khata: the shop's customers with what each owes on the left, and the
// chosen customer's udhaar book with everything done to it on the right.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { keysTakenElsewhere } from '../core/focus';
import {
  ArrowDownLeft, ArrowUpRight, BellRing, Eraser, FileText, Gift, Pencil, Plus, Search, Share2, Trash2, X,
} from 'lucide-react';
import { api, errorText } from '../core/api';
import { ConfirmDialog } from '../core/ConfirmDialog';
import type { CustomerLedger, KhataBook, KhataRow, LedgerEntry } from '../core/contract';
import { shownAt } from '../core/days';
import { useLang, useT } from '../core/i18n';
import { formatMoney } from '../core/money';
import { useToasts } from '../core/problems';
import { usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { useSync } from '../core/sync';
import { Avatar, Button, columnWidth, cx, FitText, listProps } from '../core/ui';
import { isWaProblem, sendOrQueueDetailed, waOutcomeText } from '../core/wa';
import { LoyaltyCardDialog } from '../loyalty/card';
import { BalanceWord, CleanupDialog, EditCustomerDialog, EditEntryDialog, LedgerEntryDialog, NewCustomerDialog } from './KhataDialog';
import { LedgerReportDialog } from './LedgerReportDialog';
import { RemindAllDialog } from './RemindAllDialog';
import { balanceWords, daysSince, dueListText, entryNote, entryTitle, lastPaidText, isBillEntry, isCredit, reminderMessage, shortMoney, type ShopLike } from './khata';
import { canMessage } from './remind';
import { khataDraft } from './khataDraft';
import { openChatLink } from '../core/lasting';

const EMPTY_BOOK: KhataBook = {
  rows: [], duePaise: 0, dueCount: 0, overduePaise: 0, overdueCount: 0, advancePaise: 0, advanceCount: 0,
  collectedMonthPaise: 0, givenMonthPaise: 0, buckets: [0, 0, 0, 0],
};

const BUCKETS = [['FRESH', '0–7'], ['WEEKS', '8–30'], ['MONTH', '31–60'], ['OLD', '60+']] as const;
const SORTS = [['amount', 'kSortAmount'], ['oldest', 'kSortOldest'], ['recent', 'kSortRecent'], ['name', 'kSortName']] as const;
const FILTERS = [['DUE', 'filterDue'], ['OVERDUE', 'overdueShort'], ['SETTLED', 'settled']] as const;

/** How long the book waits after the last change of search, filter or sort. */
export const BOOK_DELAY_MS = 120;

const DUE_BOOK = { query: '', filter: 'DUE', sort: 'amount' };

type DialogKind = 'GIVE' | 'TAKE' | 'edit' | 'new' | 'remindAll' | 'cleanup' | 'report' | 'delete';

function Face({ name, size = 40 }: { name: string; size?: number }) {
  if (name.trim()) return <Avatar name={name} size={size} />;
  return (
    <div aria-hidden className="inline-flex shrink-0 items-center justify-center rounded-xl bg-canvas font-bold text-ink-3"
      style={{ width: size, height: size, fontSize: 0.38 * size }}>?</div>
  );
}

function Chip({ on, onClick, children, tone = 'brand' }: { on: boolean; onClick: () => void; children: React.ReactNode; tone?: 'brand' | 'danger' }) {
  return (
    <button type="button" aria-pressed={on} onClick={onClick}
      className={cx('h-8 shrink-0 whitespace-nowrap rounded-full border px-3 text-sm font-semibold',
        on ? (tone === 'danger' ? 'border-danger-600 bg-danger-600 text-white' : 'border-brand-600 bg-brand-600 text-white')
          : 'border-line-strong bg-surface text-ink-2 hover:bg-canvas')}>
      {children}
    </button>
  );
}

export function CustomersScreen() {
  const t = useT();
  const perms = usePerms();
  const toast = useToasts((s) => s.show);
  const shop: ShopLike = useShop((s) => s.shop) ?? { name: '' };
  const syncVersion = useSync((s) => s.version);
  const [query, setQuery] = useState('');
  const [filter, setFilter] = useState('');
  const [sort, setSort] = useState('amount');
  const [reload, setReload] = useState(0);
  const [book, setBook] = useState<KhataBook>(EMPTY_BOOK);
  const [ledger, setLedger] = useState<CustomerLedger | null>(null);
  const [dialog, setDialog] = useState<DialogKind | null>(null);
  const [editing, setEditing] = useState<LedgerEntry | null>(null);
  const [remindRows, setRemindRows] = useState<KhataRow[]>([]);
  const asked = useRef(0);
  // The question the book on screen answers, and an Enter pressed before it came.
  const question = JSON.stringify([query, filter, sort]);
  const [answered, setAnswered] = useState('');
  const [enterWaits, setEnterWaits] = useState(false);
  // Raised when a customer is opened from the list: the payment button takes the focus.
  const [opened, setOpened] = useState(0);

  useEffect(() => {
    const ask = ++asked.current;
    const timer = setTimeout(() => {
      // A failure leaves the last book on screen and reaches the frame's hook.
      void api.khataBook({ query, filter, sort }).then((b) => {
        if (ask !== asked.current) return;
        setBook(b);
        setAnswered(question);
      });
    }, BOOK_DELAY_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [query, filter, sort, reload, syncVersion]);

  // A pull may bring entries of the customer on screen (and of the statement open over it): read them again.
  const shownId = useRef<number | null>(null);
  shownId.current = ledger?.customer.id ?? null;
  useEffect(() => {
    const id = shownId.current;
    if (syncVersion === 0 || id === null) return;
    let live = true;
    api.customerLedger(id).then((l) => live && shownId.current === id && setLedger(l), () => {});
    return () => {
      live = false;
    };
  }, [syncVersion]);

  // A payment or udhaar typed before a reload opens again for its customer.
  useEffect(() => {
    const draft = khataDraft();
    if (!draft) return;
    api.customerLedger(draft.customerId).then((l) => {
      setLedger(l);
      setDialog(draft.kind);
    }, () => {});
  }, []);

  const toggle = (value: string) => setFilter((f) => (f === value ? '' : value));
  const refresh = () => setReload((r) => r + 1);
  const select = (id: number) => {
    api.customerLedger(id).then((l) => {
      setLedger(l);
      setOpened((n) => n + 1);
    }, () => {});
  };
  // Enter in the search opens the first customer of the book that answers what was typed.
  useEffect(() => {
    if (!enterWaits || answered !== question) return;
    setEnterWaits(false);
    if (book.rows[0]) select(book.rows[0].id);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enterWaits, answered, question, book]);
  const saved = (l: CustomerLedger) => {
    setLedger(l);
    setDialog(null);
    setEditing(null);
    refresh();
  };
  const savedEntry = (l: CustomerLedger) => {
    toast(t('entrySaved', { name: l.customer.name, amount: balanceWords(t, l.customer.balancePaise) }));
    saved(l);
  };
  const close = () => setDialog(null);

  const remindAll = () => {
    api.khataBook(DUE_BOOK).then((b) => {
      setRemindRows(b.rows);
      setDialog('remindAll');
    }, (e) => toast(errorText(e), 'error'));
  };
  const shareDueList = () => {
    api.khataBook(DUE_BOOK)
      .then((b) => openChatLink(`https://wa.me/?text=${encodeURIComponent(dueListText(t, shop, b.rows, Date.now()))}`))
      .catch((e) => toast(errorText(e), 'error'));
  };

  const c = ledger?.customer;
  const remindOne = async () => {
    if (!c) return;
    let result;
    try {
      ({ result } = await sendOrQueueDetailed(reminderMessage(t, shop, c.id, c.name, c.phone, c.balancePaise, Date.now())));
    } catch (e) {
      toast(errorText(e), 'error');
      return;
    }
    const text = waOutcomeText(t, result);
    if (text) toast(text, isWaProblem(result) ? 'error' : 'ok');
    if (result === 'opened' || result === 'queued') await api.markReminded(c.id).catch(() => {});
    refresh();
  };
  const removeCustomer = () => {
    if (!c) return;
    api.deleteCustomer(c.id).then(() => {
      toast(t('customerDeleted', { name: c.name }));
      setLedger(null);
      refresh();
    }, (e) => toast(errorText(e), 'error')).finally(close);
  };

  return (
    <div className="flex h-full min-h-0 gap-3 bg-canvas p-4" data-screen="customers">
      <ListSide book={book} query={query} filter={filter} sort={sort} selected={c?.id ?? 0}
        onQuery={setQuery} onToggle={toggle} onSort={setSort} onSelect={select} onEnter={() => setEnterWaits(true)} onNew={() => setDialog('new')}
        onRemindAll={remindAll} onShare={shareDueList} />
      <section className="flex min-h-0 min-w-0 flex-1 flex-col rounded-2xl border border-line bg-surface" aria-label={c?.name || t('ledger')}>
        {ledger ? (
          <Detail ledger={ledger} row={book.rows.find((r) => r.id === ledger.customer.id)} perms={perms} open={setDialog} opened={opened}
            onEdit={setEditing} onRemind={() => void remindOne()} />
        ) : (
          <p className="flex flex-1 items-center justify-center p-8 text-center text-ink-3">{t('pickCustomer')}</p>
        )}
      </section>

      {dialog === 'new' && <NewCustomerDialog onSaved={saved} onClose={close} />}
      {dialog === 'remindAll' && <RemindAllDialog rows={remindRows} onClose={() => { close(); refresh(); }} />}
      {ledger && (dialog === 'GIVE' || dialog === 'TAKE') && <LedgerEntryDialog kind={dialog} ledger={ledger} onSaved={savedEntry} onClose={close} />}
      {ledger && dialog === 'edit' && <EditCustomerDialog ledger={ledger} onSaved={saved} onClose={close} />}
      {ledger && editing && <EditEntryDialog entry={editing} onSaved={saved} onClose={() => setEditing(null)} />}
      {ledger && dialog === 'cleanup' && <CleanupDialog ledger={ledger} onSaved={saved} onClose={close} />}
      {ledger && dialog === 'report' && <LedgerReportDialog ledger={ledger} shop={shop} onClose={close} />}
      {ledger && dialog === 'delete' && perms.udhaar && (
        <ConfirmDialog title={t('deleteCustomerQ', { name: ledger.customer.name })} icon={<Trash2 size={22} />}
          yes={t('delete')} no={t('cancel')} onYes={removeCustomer} onNo={close} />
      )}
    </div>
  );

}

/** Moves the focus along the list's rows, from the search box down and back up to it. */
function stepRows(list: HTMLElement | null, from: Element | null, by: 1 | -1, search: HTMLInputElement | null): void {
  const rows = [...(list?.querySelectorAll<HTMLElement>(':scope > [role=listitem] > button') ?? [])];
  const at = rows.findIndex((r) => r === from);
  const next = at + by;
  if (next < 0) search?.focus();
  else rows[Math.min(next, rows.length - 1)]?.focus();
}

function ListSide({ book, query, filter, sort, selected, onQuery, onToggle, onSort, onSelect, onEnter, onNew, onRemindAll, onShare }: {
  book: KhataBook; query: string; filter: string; sort: string; selected: number;
  onQuery: (q: string) => void; onToggle: (f: string) => void; onSort: (s: string) => void; onSelect: (id: number) => void;
  onEnter: () => void; onNew: () => void; onRemindAll: () => void; onShare: () => void;
}) {
  const t = useT();
  const search = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  // The search takes the keys as the screen opens, as the counter's scan box does.
  useLayoutEffect(() => {
    if (!keysTakenElsewhere()) search.current?.focus();
  }, []);
  const card = 'min-w-0 rounded-2xl border px-3 py-2 text-left [container-type:inline-size]';
  return (
    <section className="flex min-h-0 w-[380px] shrink-0 flex-col gap-2" aria-label={t('navCustomers')}>
      <div className="grid grid-cols-3 gap-2">
        <button type="button" aria-pressed={filter === 'DUE'} onClick={() => onToggle('DUE')}
          className={cx(card, filter === 'DUE' ? 'border-danger-600 bg-danger-50' : 'border-line bg-surface hover:bg-canvas')}>
          <div className="text-xs font-semibold text-ink-3">{t('toCollect')}</div>
          <FitText className="leading-7 font-bold tabular-nums text-danger-600" data-testid="due-total" text={shortMoney(book.duePaise)} maxRem={1.125} />
          <div className="text-xs text-ink-3">{t('fromCustomers', { n: book.dueCount })}</div>
        </button>
        <button type="button" aria-pressed={filter === 'OVERDUE'} onClick={() => onToggle('OVERDUE')}
          className={cx(card, filter === 'OVERDUE' ? 'border-amber-500 bg-amber-50' : 'border-line bg-surface hover:bg-canvas')}>
          <div className="text-xs font-semibold text-ink-3">{t('overdue30')}</div>
          <FitText className="leading-7 font-bold tabular-nums text-amber-800" text={shortMoney(book.overduePaise)} maxRem={1.125} />
          <div className="text-xs text-ink-3">{t('fromCustomers', { n: book.overdueCount })}</div>
        </button>
        <div className={cx(card, 'border-line bg-surface')}>
          <div className="text-xs font-semibold text-ink-3">{t('advance')}</div>
          <FitText className="leading-7 font-bold tabular-nums text-brand-700" text={shortMoney(book.advancePaise)} maxRem={1.125} />
          <div className="text-xs text-ink-3">{t('fromCustomers', { n: book.advanceCount })}</div>
        </div>
      </div>
      <div className="flex flex-wrap items-center gap-x-3 px-1 text-sm text-ink-2" data-testid="month-line">
        <span className="font-semibold">{t('periodMonth')}</span>
        <span>{`${t('collectedShort')} `}<b className="tabular-nums text-brand-700">{shortMoney(book.collectedMonthPaise)}</b></span>
        <span>{`${t('givenShort')} `}<b className="tabular-nums text-danger-600">{shortMoney(book.givenMonthPaise)}</b></span>
      </div>
      {book.duePaise > 0 && (
        // Four chips hold a lakh figure each; a crore one takes two rows of two.
        <div className={cx('grid gap-1.5', book.buckets.some((b) => shortMoney(b).length > 9) ? 'grid-cols-2' : 'grid-cols-4')}
          role="group" aria-label={t('rAging')}>
          {BUCKETS.map(([key, label], i) => (
            <button key={key} type="button" aria-pressed={filter === key} onClick={() => onToggle(key)}
              className={cx('min-w-0 rounded-xl border px-2 py-1 text-left [container-type:inline-size]',
                filter === key ? 'border-brand-600 bg-brand-50' : 'border-line bg-surface hover:bg-canvas')}>
              <div className="text-[11px] text-ink-3">{`${label} ${t('rDays')}`}</div>
              <FitText className={cx('leading-5 font-bold tabular-nums', i >= 2 && 'text-danger-600')} text={shortMoney(book.buckets[i] ?? 0)} maxRem={0.875} />
            </button>
          ))}
        </div>
      )}
      <div className="flex items-center gap-2">
        <div className="relative min-w-0 flex-1">
          <Search size={18} className="absolute left-3 top-1/2 -translate-y-1/2 text-ink-3" aria-hidden />
          <input ref={search} type="search" value={query} placeholder={t('customerSearch')} aria-label={t('customerSearch')}
            onChange={(e) => onQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                onEnter();
              } else if (e.key === 'ArrowDown') {
                e.preventDefault();
                stepRows(list.current, null, 1, search.current);
              }
            }}
            className="h-10 w-full rounded-xl border border-line-strong bg-surface pl-9 pr-9 text-sm" />
          {query && (
            <button type="button" aria-label={t('cancel')} onClick={() => onQuery('')}
              className="absolute right-1.5 top-1/2 -translate-y-1/2 rounded-lg p-1 text-ink-3 hover:bg-canvas"><X size={16} /></button>
          )}
        </div>
        <Button size="sm" variant="primary" className="h-10" icon={<Plus size={16} />} aria-label={t('newCustomer')} onClick={onNew}>{t('newShort')}</Button>
      </div>
      <div className="flex items-center gap-1.5">
        {FILTERS.map(([key, label]) => (
          <Chip key={key} on={filter === key} tone={key === 'SETTLED' ? 'brand' : 'danger'} onClick={() => onToggle(key)}>{t(label)}</Chip>
        ))}
        <select aria-label={t('sortBy')} value={sort} onChange={(e) => onSort(e.target.value)}
          className="ml-auto h-8 min-w-0 rounded-lg border border-line-strong bg-surface px-1 text-sm">
          {SORTS.map(([key, label]) => <option key={key} value={key}>{t(label)}</option>)}
        </select>
      </div>
      <div ref={list} className="min-h-0 flex-1 overflow-auto rounded-2xl border border-line bg-surface" {...listProps(t('navCustomers'), book.rows.length === 0)}
        onKeyDown={(e) => {
          if (e.key !== 'ArrowDown' && e.key !== 'ArrowUp') return;
          e.preventDefault();
          stepRows(list.current, document.activeElement, e.key === 'ArrowDown' ? 1 : -1, search.current);
        }}>
        {book.rows.length === 0 ? (
          <div className="flex h-full flex-col items-center justify-center p-6 text-center">
            <p className="font-semibold text-ink-2">{t('noCustomers')}</p>
            <p className="text-sm text-ink-3">{t('noCustomersText')}</p>
          </div>
        ) : book.rows.map((r) => <Row key={r.id} row={r} on={r.id === selected} onSelect={() => onSelect(r.id)} />)}
      </div>
      {book.dueCount > 0 && (
        <div className="grid grid-cols-2 gap-2">
          <Button size="sm" icon={<BellRing size={16} />} onClick={onRemindAll}>{t('remindAll')}</Button>
          <Button size="sm" icon={<Share2 size={16} />} onClick={onShare}>{t('shareDueList')}</Button>
        </div>
      )}
    </section>
  );
}

function Row({ row, on, onSelect }: { row: KhataRow; on: boolean; onSelect: () => void }) {
  const t = useT();
  const owes = row.balancePaise > 0;
  return (
    <div role="listitem">
      <button type="button" onClick={onSelect} aria-current={on || undefined}
        className={cx('flex w-full items-center gap-3 border-b border-line px-3 py-2 text-left', on ? 'bg-brand-50' : 'hover:bg-canvas')}>
        <Face name={row.name} />
        <div className="min-w-0 flex-1">
          <div className="truncate font-semibold">{row.name || '—'}</div>
          <div className="flex items-center gap-1.5 text-xs text-ink-3">
            <span className="tabular-nums">{row.phone || '—'}</span>
            {owes && (
              <span className={cx('rounded px-1.5 font-semibold', row.overdue ? 'bg-danger-50 text-danger-700' : 'bg-canvas text-ink-2')}>
                {t('daysAgo', { n: row.days })}
              </span>
            )}
            {row.remindedAt > 0 && <span role="img" aria-label={t('reminded')} className="text-info-600"><BellRing size={12} aria-hidden /></span>}
          </div>
        </div>
        <div className={cx('shrink-0 font-bold tabular-nums', owes ? 'text-danger-600' : row.balancePaise < 0 ? 'text-brand-700' : 'text-ink-3')}>
          {row.balancePaise === 0 ? '—' : shortMoney(Math.abs(row.balancePaise))}
        </div>
      </button>
    </div>
  );
}

function Detail({ ledger, row, perms, open, opened, onEdit, onRemind }: {
  ledger: CustomerLedger; row?: KhataRow; perms: { role: string; udhaar: boolean };
  open: (d: DialogKind) => void; opened: number; onEdit: (e: LedgerEntry) => void; onRemind: () => void;
}) {
  const t = useT();
  // Opened from the list: the payment is one Enter away.
  const pay = useRef<HTMLButtonElement>(null);
  useLayoutEffect(() => {
    if (opened > 0) pay.current?.focus();
  }, [opened]);
  const lang = useLang((s) => s.lang);
  const c = ledger.customer;
  const amountsWidth = columnWidth(ledger.entries.flatMap((e) => [entryAmount(e), formatMoney(e.balanceAfterPaise, '₹', true)]));
  const now = Date.now();
  const facts: { text: string; marked?: boolean }[] = [];
  if (ledger.lastPaidAt > 0) facts.push({ text: lastPaidText(t, daysSince(ledger.lastPaidAt, now)) });
  if (ledger.paysEveryDays != null) facts.push({ text: t('paysEvery', { n: ledger.paysEveryDays }) });
  if (ledger.dueSince > 0) facts.push({ text: t('dueSinceDays', { n: daysSince(ledger.dueSince, now) }), marked: now - ledger.dueSince > 2_592_000_000 });
  if (row && row.remindedAt > 0) facts.push({ text: t('lastReminded', { date: shownAt(row.remindedAt, 'dayMonth', lang) }) });
  const iconButton = 'inline-flex h-9 w-9 items-center justify-center rounded-lg border';
  const [loyaltyFor, setLoyaltyFor] = useState<number | null>(null);

  return (
    <>
      <div className="flex flex-wrap items-start gap-3 border-b border-line px-4 py-3">
        <Face name={c.name} size={48} />
        <div className="min-w-[240px] flex-1">
          <h2 className="truncate text-lg font-bold">{c.name || '—'}</h2>
          <div className="flex flex-wrap gap-x-2 text-sm text-ink-2">
            {c.phone && <span className="tabular-nums">{c.phone}</span>}
            {ledger.address && <span className="break-words">{ledger.address}</span>}
            {c.billCount > 0 && <span>{t('billsShort', { n: c.billCount })}</span>}
          </div>
          {facts.length > 0 && (
            <div className="mt-0.5 flex flex-wrap gap-x-2 text-xs text-ink-3">
              {facts.map((f) => <span key={f.text} className={f.marked ? 'font-semibold text-danger-600' : undefined}>{f.text}</span>)}
            </div>
          )}
        </div>
        <div className="ml-auto flex shrink-0 flex-wrap justify-end gap-1.5">
          <Button size="sm" icon={<Gift size={16} />} onClick={() => setLoyaltyFor(c.id)}>{t('loyaltyCard')}</Button>
          <Button size="sm" icon={<FileText size={16} />} onClick={() => open('report')}>{t('ledgerReports')}</Button>
          <Button size="sm" icon={<Pencil size={16} />} onClick={() => open('edit')}>{t('editCustomer')}</Button>
          {perms.role === 'owner' && ledger.entries.length > 0 && (
            <button type="button" aria-label={t('cleanupTitle')} title={t('cleanupTitle')} onClick={() => open('cleanup')}
              className={cx(iconButton, 'border-line-strong text-ink-2 hover:bg-canvas')}><Eraser size={16} /></button>
          )}
          {perms.udhaar && c.balancePaise <= 0 && (
            <button type="button" aria-label={t('deleteCustomer')} title={t('deleteCustomer')} onClick={() => open('delete')}
              className={cx(iconButton, 'border-danger-100 text-danger-600 hover:bg-danger-50')}><Trash2 size={16} /></button>
          )}
        </div>
      </div>
      <div className="flex flex-col gap-2 px-4 py-3">
        <BalanceWord paise={c.balancePaise} />
        <div className="grid grid-cols-3 gap-2">
          <Button ref={pay} variant="primary" icon={<ArrowDownLeft size={18} />} onClick={() => open('GIVE')}>{t('paymentReceived')}</Button>
          <Button variant="dangerSolid" icon={<ArrowUpRight size={18} />} onClick={() => open('TAKE')}>{t('giveUdhaar')}</Button>
          <Button icon={<BellRing size={18} />} disabled={c.balancePaise <= 0 || !canMessage(c.phone)} onClick={onRemind}>{t('remind')}</Button>
        </div>
      </div>
      <h3 className="px-4 pb-1 text-sm font-bold uppercase tracking-wide text-ink-3">{t('ledger')}</h3>
      <div className="min-h-0 flex-1 overflow-auto px-4 pb-3" {...listProps(t('ledger'), ledger.entries.length === 0 && ledger.openingPaise === 0)}>
        {ledger.entries.length === 0 && ledger.openingPaise === 0 ? (
          <p className="p-6 text-center text-ink-3">{t('noEntries')}</p>
        ) : (
          <>
            {ledger.entries.map((e) => (
              <EntryLine key={e.id} entry={e} width={amountsWidth} editable={perms.udhaar && !isBillEntry(e)} onEdit={() => onEdit(e)} />
            ))}
            {ledger.openingPaise !== 0 && (
              <div role="listitem" className="flex items-center justify-between border-b border-line py-2 text-sm">
                <span className="font-semibold text-ink-2">{ledger.openingPaise < 0 ? t('openingAdjust') : t('openingBalance')}</span>
                <span className="font-bold tabular-nums">{shortMoney(ledger.openingPaise)}</span>
              </div>
            )}
          </>
        )}
      </div>
      {loyaltyFor != null && <LoyaltyCardDialog customerId={loyaltyFor} onClose={() => setLoyaltyFor(null)} />}
    </>
  );
}

const entryAmount = (e: LedgerEntry) => `${isCredit(e.kind) ? '+' : '−'}${shortMoney(e.amountPaise)}`;

function EntryLine({ entry: e, width, editable, onEdit }: { entry: LedgerEntry; width: string; editable: boolean; onEdit: () => void }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const credit = isCredit(e.kind);
  const title = entryTitle(t, e);
  const note = entryNote(t, e);
  return (
    <div role="listitem" className="group flex items-center gap-3 border-b border-line py-2">
      <div className="w-20 shrink-0 text-xs leading-tight text-ink-3">
        <div className="font-semibold text-ink-2">{shownAt(e.timestamp, 'dayMonthShortYear', lang)}</div>
        <div>{shownAt(e.timestamp, 'time', lang)}</div>
      </div>
      <div className="min-w-0 flex-1">
        <div className="font-semibold">{title}</div>
        {note && <div className="break-words text-xs text-ink-3">{note}</div>}
      </div>
      {editable && (
        <button type="button" aria-label={t('editEntry')} title={t('editEntry')} onClick={onEdit}
          className="rounded-lg p-1.5 text-ink-3 opacity-0 hover:bg-canvas focus:opacity-100 group-hover:opacity-100"><Pencil size={16} /></button>
      )}
      <div className="shrink-0 whitespace-nowrap text-right font-bold" style={{ width }}>
        <div className={cx('tabular-nums', credit ? 'text-danger-600' : 'text-brand-700')}>{entryAmount(e)}</div>
        <div className="text-xs font-normal tabular-nums text-ink-3">{formatMoney(e.balanceAfterPaise, '₹', true)}</div>
      </div>
    </div>
  );
}
