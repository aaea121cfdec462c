// The khata's dialogs for entries, customers and the clean-up, in one frame.
// Each hands the ledger the core answered to the screen, which shows it.
import { useEffect, useId, useRef, useState, type ReactNode } from 'react';
import { ArrowDownLeft, ArrowUpRight, Eraser, Pencil, UserPlus, X } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { CustomerLedger, LedgerEntry } from '../core/contract';
import { useModal } from '../core/modal';
import { dayBoxValue, shownAt } from '../core/days';
import { useT } from '../core/i18n';
import { formatMoney } from '../core/money';
import { typedMobile } from '../core/phone';
import { useShop } from '../core/shop';
import { Button, cx, sentence } from '../core/ui';
import { sendOrQueueDetailed, useWaStatus } from '../core/wa';
import { decimalInput, paiseToInput, parseRupees } from '../catalog/values';
import { editedTimestamp, entryTimestamp, halfRupees, isCredit, monthsBack, paymentReceiptMessage } from './khata';
import { canMessage } from './remind';
import { dropKhataDraft, keepKhataDraft, khataDraftFor } from './khataDraft';
import { DateBox as DateInput } from '../core/DateBox';
import { CARRIED_FORWARD_NOTE, OPENING_CREDIT_NOTE } from '../core/notes';

type Tone = 'green' | 'red' | 'blue';

const TONES: Record<Tone, string> = {
  green: 'bg-brand-50 text-brand-700',
  red: 'bg-danger-50 text-danger-600',
  blue: 'bg-info-50 text-info-700',
};

export const fieldClass =
  'h-11 w-full min-w-0 rounded-xl border border-line-strong bg-surface px-3 text-base outline-none focus:border-brand-600 focus:ring-2 focus:ring-brand-100';

/** Title with its icon, a close button; Escape or a press beside it closes without saving. */
export function KhataDialog({ title, icon, tone, subtitle, onClose, children, width = 440 }: {
  title: string; icon: ReactNode; tone: Tone; subtitle?: string; onClose: () => void; children: ReactNode; width?: number;
}) {
  const t = useT();
  const titleId = useId();
  const dialogBox = useRef<HTMLDivElement>(null);
  useModal(dialogBox, onClose);
  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/45 p-4" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={dialogBox} tabIndex={-1} role="dialog" aria-modal aria-labelledby={titleId} style={{ width, maxWidth: '100%' }}
        className="outline-none flex max-h-full flex-col rounded-2xl bg-surface shadow-xl">
        <div className="flex items-center gap-3 border-b border-line px-5 py-3">
          <span className={cx('flex h-10 w-10 shrink-0 items-center justify-center rounded-xl', TONES[tone])} aria-hidden>{icon}</span>
          <div className="min-w-0 flex-1">
            <h2 id={titleId} className="text-lg font-bold break-words">{title}</h2>
            {subtitle && <div className="text-sm text-ink-3 break-words">{subtitle}</div>}
          </div>
          <button type="button" aria-label={t('cancel')} onClick={onClose} className="rounded-lg p-1 text-ink-3 hover:text-ink">
            <X size={20} />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-auto px-5 py-4">{children}</div>
      </div>
    </div>
  );
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="mb-3 block">
      <span className="mb-1 block text-sm font-semibold text-ink-2">{label}</span>
      {children}
    </label>
  );
}

function ErrorLine({ text }: { text: string }) {
  return text ? <p role="alert" className="mb-3 rounded-lg bg-danger-50 px-3 py-2 text-sm text-danger-700">{sentence(text)}</p> : null;
}

/** A date box that ends today; clearing it keeps the day it held. */
function DateBox({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  const t = useT();
  const today = dayBoxValue(Date.now());
  return (
    <Field label={t('entryDate')}>
      <DateInput className={fieldClass} value={value} max={today} onChange={(v) => v && onChange(v)} />
    </Field>
  );
}

/** The balance after the change, by its sign. */
export function BalanceWord({ paise }: { paise: number }) {
  const t = useT();
  const word = paise > 0 ? t('balanceDue') : paise < 0 ? t('advance') : t('settled');
  return (
    <div className={cx('flex items-center justify-between rounded-xl px-4 py-3 font-semibold',
      paise > 0 ? 'bg-danger-50 text-danger-700' : paise < 0 ? 'bg-brand-50 text-brand-800' : 'bg-canvas text-ink-2')}>
      <span>{word}</span>
      <span className="tabular-nums text-lg">{formatMoney(Math.abs(paise))}</span>
    </div>
  );
}

/** Saving runs once at a time; a failure shows in the dialog and leaves it open. */
function useSaving(onSaved: (l: CustomerLedger) => void) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const run = async (work: () => Promise<CustomerLedger>, after?: (l: CustomerLedger) => void) => {
    if (busy) return;
    setBusy(true);
    setError('');
    try {
      const ledger = await work();
      after?.(ledger);
      onSaved(ledger);
    } catch (e) {
      setError(errorText(e));
      setBusy(false);
    }
  };
  return { busy, error, run };
}

const MODES = ['CASH', 'UPI', 'OTHER'] as const;

export function LedgerEntryDialog({ kind, ledger, onSaved, onClose }: {
  kind: 'GIVE' | 'TAKE'; ledger: CustomerLedger; onSaved: (l: CustomerLedger) => void; onClose: () => void;
}) {
  const t = useT();
  const c = ledger.customer;
  const give = kind === 'GIVE';
  // An entry typed before a reload or a crash comes back as it was left.
  const [draft] = useState(() => khataDraftFor(c.id, kind));
  const [amount, setAmount] = useState(draft?.amount ?? '');
  const [mode, setMode] = useState<(typeof MODES)[number]>(draft && MODES.includes(draft.mode) ? draft.mode : 'CASH');
  const [day, setDay] = useState(() => draft?.day ?? dayBoxValue(Date.now()));
  const [note, setNote] = useState(draft?.note ?? '');
  useEffect(() => {
    keepKhataDraft({ customerId: c.id, kind, amount, mode, day, note });
  }, [c.id, kind, amount, mode, day, note]);
  const receiptOffered = give && canMessage(c.phone);
  const [receipt, setReceipt] = useState(true);
  const waMode = useWaStatus((s) => s.status?.mode ?? 'off');
  const { busy, error, run } = useSaving(onSaved);
  const paise = parseRupees(amount) ?? 0;
  const after = give ? c.balancePaise - paise : c.balancePaise + paise;

  useEffect(() => {
    if (!receiptOffered || waMode === 'off') return;
    let live = true;
    api.waSettings().then((s) => {
      const settings = s as { mode?: string; autoReceipts?: boolean } | null;
      if (live && settings) setReceipt(settings.mode === 'off' || settings.autoReceipts === true);
    }, () => {});
    return () => {
      live = false;
    };
  }, [receiptOffered, waMode]);

  const save = () => {
    if (paise <= 0) return;
    const sendReceipt = receiptOffered && receipt;
    void run(
      () => api.addLedgerEntry({ customerId: c.id, kind, amountPaise: paise, note, mode: give ? mode : '', timestamp: entryTimestamp(day, Date.now()) }),
      (saved) => {
        dropKhataDraft(c.id, kind);
        const shop = useShop.getState().shop;
        if (sendReceipt && shop) void sendOrQueueDetailed(paymentReceiptMessage(t, shop, saved, paise, Date.now())).catch(() => {});
      },
    );
  };
  const enter = (e: React.KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      save();
    }
  };

  return (
    <KhataDialog title={give ? t('paymentReceived') : t('giveUdhaar')} subtitle={c.name} tone={give ? 'green' : 'red'}
      icon={give ? <ArrowDownLeft size={20} /> : <ArrowUpRight size={20} />} onClose={() => {
        dropKhataDraft(c.id, kind);
        onClose();
      }}>
      <Field label={t('amount')}>
        <input autoFocus inputMode="decimal" className={cx(fieldClass, 'text-xl font-bold tabular-nums')} value={amount}
          placeholder="₹" onChange={(e) => setAmount(decimalInput(e.target.value))} onKeyDown={enter} />
      </Field>
      {give && c.balancePaise > 0 && (
        <div className="-mt-1 mb-3 flex gap-2">
          <Button size="sm" onClick={() => setAmount(paiseToInput(c.balancePaise))}>{t('fullAmount', { amount: formatMoney(c.balancePaise, '₹', true) })}</Button>
          <Button size="sm" onClick={() => setAmount(halfRupees(c.balancePaise))}>{t('paidNowHalf')}</Button>
        </div>
      )}
      {give && (
        <div role="radiogroup" aria-label={t('paymentReceived')} className="mb-3 flex gap-2">
          {MODES.map((m) => (
            <button key={m} type="button" role="radio" aria-checked={mode === m} onClick={() => setMode(m)}
              className={cx('h-10 flex-1 rounded-xl border text-sm font-semibold',
                mode === m ? 'border-brand-600 bg-brand-50 text-brand-800' : 'border-line-strong bg-surface text-ink-2 hover:bg-canvas')}>
              {m === 'CASH' ? t('cash') : m === 'UPI' ? 'UPI' : t('modeOther')}
            </button>
          ))}
        </div>
      )}
      <DateBox value={day} onChange={setDay} />
      <Field label={t('note')}>
        <input className={fieldClass} value={note} placeholder={give ? t('paymentNoteHint') : t('udhaarNoteHint')}
          onChange={(e) => setNote(e.target.value)} onKeyDown={enter} />
      </Field>
      <div className="mb-3"><BalanceWord paise={after} /></div>
      {receiptOffered && (
        <label className="mb-3 flex items-center gap-2 text-sm font-semibold text-ink-2">
          <input type="checkbox" role="switch" className="h-5 w-5 accent-brand-600" checked={receipt} onChange={(e) => setReceipt(e.target.checked)} />
          {t('sendReceiptWa')}
        </label>
      )}
      <ErrorLine text={error} />
      <Button className="w-full" variant={give ? 'primary' : 'dangerSolid'} disabled={paise <= 0 || busy} onClick={save}>{t('save')}</Button>
    </KhataDialog>
  );
}

export function EditEntryDialog({ entry, onSaved, onClose }: {
  entry: LedgerEntry; onSaved: (l: CustomerLedger) => void; onClose: () => void;
}) {
  const t = useT();
  const [amount, setAmount] = useState(() => paiseToInput(entry.amountPaise));
  const [note, setNote] = useState(entry.note);
  const [day, setDay] = useState(() => dayBoxValue(entry.timestamp));
  const [sure, setSure] = useState(false);
  const { busy, error, run } = useSaving(onSaved);
  const paise = parseRupees(amount) ?? 0;
  const save = () => {
    if (paise <= 0) return;
    void run(() => api.editLedgerEntry(entry.id, paise, note, editedTimestamp(entry.timestamp, day, Date.now())));
  };
  const remove = () => {
    if (!sure) return setSure(true);
    void run(() => api.deleteLedgerEntry(entry.id));
  };
  return (
    <KhataDialog title={t('editEntry')} subtitle={isCredit(entry.kind) ? t('noteUdhaarGiven') : t('paymentReceived')} tone="blue"
      icon={<Pencil size={20} />} onClose={onClose}>
      <Field label={t('amount')}>
        <input autoFocus inputMode="decimal" className={cx(fieldClass, 'text-xl font-bold tabular-nums')} value={amount}
          onChange={(e) => setAmount(decimalInput(e.target.value))} onKeyDown={(e) => e.key === 'Enter' && save()} />
      </Field>
      <Field label={t('note')}>
        <input className={fieldClass} value={note} onChange={(e) => setNote(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && save()} />
      </Field>
      <DateBox value={day} onChange={setDay} />
      <ErrorLine text={error} />
      <div className="flex gap-2">
        <Button variant={sure ? 'dangerSolid' : 'danger'} disabled={busy} onClick={remove}>{sure ? t('sureDelete') : t('delete')}</Button>
        <Button className="flex-1" variant="primary" disabled={paise <= 0 || busy} onClick={save}>{t('save')}</Button>
      </div>
    </KhataDialog>
  );
}

/** Name, mobile and address; Enter in the last field saves, and a blank name saves nothing. */
function CustomerFields({ name, phone, address, onName, onPhone, onAddress, onEnter, lastEnters }: {
  name: string; phone: string; address: string; onName: (v: string) => void; onPhone: (v: string) => void; onAddress: (v: string) => void;
  onEnter: () => void; lastEnters: boolean;
}) {
  const t = useT();
  const enter = (e: React.KeyboardEvent) => e.key === 'Enter' && onEnter();
  return (
    <>
      <Field label={t('customerName')}>
        <input autoFocus className={fieldClass} value={name} onChange={(e) => onName(e.target.value)} onKeyDown={enter} />
      </Field>
      <Field label={t('customerPhone')}>
        <input inputMode="numeric" className={cx(fieldClass, 'tabular-nums')} value={phone} onChange={(e) => onPhone(typedMobile(e.target.value))} onKeyDown={enter} />
      </Field>
      <Field label={t('address')}>
        <input className={fieldClass} value={address} onChange={(e) => onAddress(e.target.value)} onKeyDown={lastEnters ? enter : undefined} />
      </Field>
    </>
  );
}

export function EditCustomerDialog({ ledger, onSaved, onClose }: {
  ledger: CustomerLedger; onSaved: (l: CustomerLedger) => void; onClose: () => void;
}) {
  const t = useT();
  const c = ledger.customer;
  const [name, setName] = useState(c.name);
  const [phone, setPhone] = useState(() => typedMobile(c.phone));
  const [address, setAddress] = useState(ledger.address);
  const { busy, error, run } = useSaving(onSaved);
  const save = () => {
    if (!name.trim()) return;
    void run(() => api.updateCustomer(c.id, name, phone, address));
  };
  return (
    <KhataDialog title={t('editCustomer')} subtitle={c.name} tone="blue" icon={<Pencil size={20} />} onClose={onClose}>
      <CustomerFields name={name} phone={phone} address={address} onName={setName} onPhone={setPhone} onAddress={setAddress} onEnter={save} lastEnters />
      <ErrorLine text={error} />
      <Button className="w-full" variant="primary" disabled={busy} onClick={save}>{t('save')}</Button>
    </KhataDialog>
  );
}

export function NewCustomerDialog({ onSaved, onClose }: { onSaved: (l: CustomerLedger) => void; onClose: () => void }) {
  const t = useT();
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [address, setAddress] = useState('');
  const [opening, setOpening] = useState('');
  const { busy, error, run } = useSaving(onSaved);
  const save = () => {
    if (!name.trim()) return;
    void run(() => api.addCustomerFull(name, phone, address, parseRupees(opening) ?? 0, OPENING_CREDIT_NOTE));
  };
  return (
    <KhataDialog title={t('newCustomer')} tone="green" icon={<UserPlus size={20} />} onClose={onClose}>
      <CustomerFields name={name} phone={phone} address={address} onName={setName} onPhone={setPhone} onAddress={setAddress} onEnter={save} lastEnters={false} />
      <Field label={t('openingBalanceField')}>
        <input inputMode="decimal" className={cx(fieldClass, 'tabular-nums')} value={opening} placeholder="0"
          onChange={(e) => setOpening(decimalInput(e.target.value))} onKeyDown={(e) => e.key === 'Enter' && save()} />
        <span className="mt-1 block text-xs text-ink-3">{t('openingBalanceHint')}</span>
      </Field>
      <ErrorLine text={error} />
      <Button className="w-full" variant="primary" disabled={busy} onClick={save}>{t('save')}</Button>
    </KhataDialog>
  );
}

const AGES = [[6, 'olderThan6m'], [12, 'olderThan1y'], [24, 'olderThan2y']] as const;

export function CleanupDialog({ ledger, onSaved, onClose }: {
  ledger: CustomerLedger; onSaved: (l: CustomerLedger) => void; onClose: () => void;
}) {
  const t = useT();
  const id = ledger.customer.id;
  const [months, setMonths] = useState(24);
  const [count, setCount] = useState<[number, number] | null>(null);
  const [sure, setSure] = useState(false);
  const cutoff = monthsBack(months, Date.now());
  const { busy, error, run } = useSaving(onSaved);

  useEffect(() => {
    let live = true;
    setSure(false);
    setCount(null);
    api.ledgerCountBefore(id, cutoff).then((n) => live && setCount(n), () => {});
    return () => {
      live = false;
    };
  }, [id, cutoff]);

  const n = count?.[0] ?? 0;
  return (
    <KhataDialog title={t('cleanupTitle')} subtitle={ledger.customer.name} tone="red" icon={<Eraser size={20} />} onClose={onClose}>
      <p className="mb-3 text-sm text-ink-2">{t('cleanupHint')}</p>
      <div role="radiogroup" aria-label={t('cleanupTitle')} className="mb-3 flex flex-col gap-2">
        {AGES.map(([m, key]) => (
          <label key={m} className="flex items-center gap-2 text-sm font-semibold">
            <input type="radio" name="cleanup-age" className="h-4 w-4 accent-danger-600" checked={months === m} onChange={() => setMonths(m)} />
            {t(key)}
          </label>
        ))}
      </div>
      {count && (
        <p className="mb-3 text-sm" data-testid="cleanup-count">
          {n === 0 ? t('cleanupNone') : t('cleanupCount', { n, date: shownAt(cutoff, 'date'), bills: count[1] })}
        </p>
      )}
      {n > 0 && (
        <label className="mb-3 flex items-center gap-2 text-sm font-semibold text-danger-700">
          <input type="checkbox" className="h-5 w-5 accent-danger-600" checked={sure} onChange={(e) => setSure(e.target.checked)} />
          {t('cleanupSure')}
        </label>
      )}
      <ErrorLine text={error} />
      <Button className="w-full" variant="dangerSolid" disabled={!sure || n <= 0 || busy}
        onClick={() => void run(() => api.cleanLedger(id, cutoff, n, CARRIED_FORWARD_NOTE))}>{t('delete')}</Button>
    </KhataDialog>
  );
}
