import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from '../core/api';
import type { Supplier, SupplierLedger, SupplierRow } from '../core/contract';
import { useLang } from '../core/i18n';
import { OWNER_PERMS } from '../core/perms';
import { useToasts } from '../core/problems';
import { useLasting } from '../core/lasting';
import { useSession } from '../core/session';
import { useShop } from '../core/shop';
import '../core/groups';
import { PaySupplierDialog } from './PaySupplierDialog';
import { emptySupplier } from './rules';
import { SupplierReportDialog } from './SupplierReportDialog';
import { SupplierStatement } from './SupplierStatement';
import { SuppliersScreen } from './SuppliersScreen';

const calls: { cmd: string; args: unknown[] }[] = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
const record = (cmd: string, answer: unknown | ((...a: any[]) => unknown)) => (...args: unknown[]): Promise<any> => {
  calls.push({ cmd, args });
  return Promise.resolve(typeof answer === 'function' ? (answer as (...a: unknown[]) => unknown)(...args) : answer);
};
const of = (cmd: string) => calls.filter((c) => c.cmd === cmd);

const MEHTA: Supplier = { ...emptySupplier(), id: 3, name: 'Mehta Traders', phone: '9876543210', upiId: 'mehta@okbank', creditDays: 15 };
const ADV: Supplier = { ...emptySupplier(), id: 4, name: 'Advance Agencies', phone: '98765', category: 'Grocery' };
const row = (s: Supplier, balancePaise: number): SupplierRow => ({ supplier: s, balancePaise, overduePaise: 0, lastActivity: 0, nextDueDate: 0 });

const DAY = 86_400_000;
const T0 = new Date(2026, 10, 2, 12).getTime();
const mehtaLedger: SupplierLedger = {
  supplier: MEHTA,
  entries: [
    { kind: 'OPENING', date: T0, debitPaise: 50_000, creditPaise: 0, balancePaise: 50_000, label: '', refId: null },
    { kind: 'PURCHASE', date: T0 + DAY, debitPaise: 1_184_550, creditPaise: 0, balancePaise: 1_234_550, label: 'INV-9', refId: 11 },
    { kind: 'PAYMENT', date: T0 + 2 * DAY, debitPaise: 0, creditPaise: 100_000, balancePaise: 1_134_550, label: 'UPI', refId: 5 },
  ],
  bills: [
    { id: 12, billNumber: 'INV-10', billDate: T0 + DAY, dueDate: T0 + 16 * DAY, totalPaise: 100_000, paidPaise: 100_000, duePaise: 0, status: 'PAID', overdueDays: 0 },
    { id: 11, billNumber: 'INV-9', billDate: T0 + DAY, dueDate: T0 + 16 * DAY, totalPaise: 1_184_550, paidPaise: 50_000, duePaise: 1_134_550, status: 'PARTIAL', overdueDays: 3 },
  ],
  balancePaise: 1_234_550, totalPurchasedPaise: 1_184_550, totalReturnedPaise: 0, totalPaidPaise: 100_000, openingDuePaise: 0,
  overduePaise: 1_134_550, ageing: [0, 0, 0, 0], lastActivity: 0, nextDueDate: 0,
};
const advLedger: SupplierLedger = { ...mehtaLedger, supplier: ADV, entries: [], bills: [], balancePaise: -25_000, overduePaise: 0 };

function backend(extra: Record<string, unknown> = {}) {
  installBackend({
    listSuppliers: record('list_suppliers', [row(MEHTA, 1_234_550), row(ADV, -25_000)]),
    supplierLedger: record('supplier_ledger', (id: number) => (id === 4 ? advLedger : mehtaLedger)),
    ...extra,
  });
}

beforeEach(() => {
  calls.length = 0;
  useSession.setState({ info: null });
  useLang.setState({ lang: 'en', langChosen: true });
  useShop.setState({ shop: { name: 'Gupta Stores', phone: '0120 555', address: 'Sector 5', setupDone: true } as never });
  useToasts.setState({ toasts: [] } as never);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const pass = (ms: number) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});

describe('suppliers screen', () => {
  it('asks for the list once, 120 ms after the last key, and keeps the first supplier chosen on open', async () => {
    vi.useFakeTimers();
    backend();
    render(<SuppliersScreen />);
    await pass(120);
    expect(of('list_suppliers')).toHaveLength(1);
    expect(of('supplier_ledger').map((c) => c.args[0])).toEqual([3]);
    const box = screen.getByRole('searchbox', { name: 'Search supplier' });
    for (const q of ['a', 'ad', 'adv']) {
      fireEvent.change(box, { target: { value: q } });
      await pass(100);
    }
    expect(of('list_suppliers')).toHaveLength(1);
    await pass(20);
    expect(of('list_suppliers').map((c) => c.args[0])).toEqual(['', 'adv']);
    expect(of('supplier_ledger')).toHaveLength(1);
  });

  it('shows an advance of ₹250 in the list and the panel, and opens the chat with the balance message', async () => {
    const opened: string[] = [];
    // Automatic WhatsApp on, for known customers only: the supplier's chat still opens, and nothing is queued.
    backend({
      waStatus: record('wa_status', { mode: 'linked', paused: false }), waEnqueue: record('wa_enqueue', []),
      openWhatsApp: async (url: string) => void opened.push(url),
    });
    render(<SuppliersScreen />);
    const list = await screen.findByRole('list', { name: 'Suppliers' });
    const advRow = await within(list).findByRole('button', { name: /Advance Agencies/ });
    expect(advRow.textContent).toContain('₹250 advance');
    expect(advRow.textContent).toContain('98765');
    fireEvent.click(advRow);
    const head = await screen.findByTestId('supplier-head');
    await within(head).findByText('Advance given');
    expect(within(head).getByText('₹250.00')).toBeTruthy();
    // Nine digits or fewer make no chat link.
    expect((screen.getByRole('button', { name: 'WhatsApp' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(list).getByRole('button', { name: /Mehta Traders/ }));
    await screen.findByText('We owe');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'WhatsApp' })));
    expect(opened).toHaveLength(1);
    expect(opened[0]).toMatch(/^https:\/\/wa\.me\/919876543210\?text=/);
    expect(decodeURIComponent(opened[0])).toContain('as per my records I have to pay you ₹12,345.50.');
    expect(of('wa_enqueue')).toHaveLength(0);
  });

  it('lists bills newest first with late before part-paid, and the account newest first', async () => {
    backend();
    render(<SuppliersScreen />);
    const bills = await screen.findByRole('list', { name: 'Bills' });
    await within(bills).findByText('INV-9');
    expect(within(bills).getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      expect.stringContaining('INV-10'), expect.stringContaining('3 days late'),
    ]);
    expect(within(bills).getByText('INV-10').closest('button')!.title).toBe('Change purchase bill');
    fireEvent.click(screen.getByRole('tab', { name: 'Account' }));
    const account = screen.getByRole('list', { name: 'Account' });
    expect(within(account).getAllByRole('listitem').map((li) => li.textContent!.match(/Payment|Purchase|Opening balance/)![0]))
      .toEqual(['Payment', 'Purchase', 'Opening balance']);
  });

  it('gives a manager without the cost right no pay, report or purchase buttons, and no bill to open', async () => {
    useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...OWNER_PERMS, role: 'manager', cost: false } } } as never);
    backend();
    render(<SuppliersScreen />);
    const bills = await screen.findByRole('list', { name: 'Bills' });
    await within(bills).findByText('INV-9');
    for (const name of ['Pay', 'Supplier reports', 'Purchase bill', 'Return goods']) expect(screen.queryByRole('button', { name })).toBeNull();
    expect(within(bills).queryAllByRole('button')).toEqual([]);
    expect(screen.getByRole('button', { name: 'Edit' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Statement' })).toBeTruthy();
  });

  it('adds a supplier with an advance given as a negative opening, and chooses the new one', async () => {
    const saved: Supplier = { ...ADV, id: 9, name: 'New Supplier' };
    backend({ saveSupplier: record('save_supplier', saved) });
    render(<SuppliersScreen />);
    await screen.findByTestId('supplier-head');
    fireEvent.click(screen.getByRole('button', { name: 'Add supplier' }));
    const dialog = screen.getByRole('dialog', { name: 'Add supplier' });
    const save = within(dialog).getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText(/Supplier name/), { target: { value: 'New Supplier' } });
    fireEvent.change(within(dialog).getByLabelText('GSTIN'), { target: { value: '27abcde1234f1z5x' } });
    fireEvent.change(within(dialog).getByLabelText('Credit days'), { target: { value: '400' } });
    expect((within(dialog).getByLabelText('Credit days') as HTMLInputElement).value).toBe('365');
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Balance when starting with Tavrelon' }), { target: { value: '1500' } });
    fireEvent.click(within(dialog).getByRole('radio', { name: 'Advance given' }));
    await act(async () => fireEvent.click(save));
    expect(of('save_supplier')[0].args[0]).toMatchObject({ name: 'New Supplier', gstin: '27ABCDE1234F1Z5', creditDays: 365, openingPaise: -150_000 });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(of('supplier_ledger').at(-1)!.args[0]).toBe(9);
  });

  it('keeps the editor open with the error text when the core refuses', async () => {
    backend({ saveSupplier: () => Promise.reject({ code: 'invalid', message: 'UPI ID is not correct (like name@bank)' }) });
    render(<SuppliersScreen />);
    await screen.findByTestId('supplier-head');
    fireEvent.click(screen.getByRole('button', { name: 'Edit' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit supplier' });
    expect((within(dialog).getByLabelText(/Supplier name/) as HTMLInputElement).value).toBe('Mehta Traders');
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Save' })));
    expect(within(dialog).getByRole('alert').textContent).toBe('UPI ID is not correct (like name@bank)');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('pay dialog', () => {
  it('shows the UPI QR as an image 200 ms after the last change, and drops it at once on Cash or no amount', async () => {
    vi.useFakeTimers();
    backend({ supplierUpiQr: record('supplier_upi_qr', '<svg xmlns="http://www.w3.org/2000/svg"/>') });
    render(<PaySupplierDialog ledger={mehtaLedger} onSaved={() => {}} onClose={() => {}} />);
    const amount = screen.getByLabelText('Amount') as HTMLInputElement;
    expect(amount.value).toBe('12345.5');
    expect(document.activeElement).toBe(amount);
    fireEvent.click(screen.getByRole('radio', { name: 'UPI' }));
    await pass(150);
    fireEvent.change(amount, { target: { value: '500' } });
    await pass(150);
    expect(of('supplier_upi_qr')).toHaveLength(0);
    await pass(50);
    expect(of('supplier_upi_qr').map((c) => c.args)).toEqual([[3, 50_000]]);
    const img = within(screen.getByTestId('supplier-qr')).getByRole('img') as HTMLImageElement;
    expect(img.src.startsWith('data:image/svg+xml')).toBe(true);
    expect(screen.getByText('Scan with your phone to pay ₹500')).toBeTruthy();
    fireEvent.click(screen.getByRole('radio', { name: 'Cash' }));
    expect(screen.queryByTestId('supplier-qr')).toBeNull();
    expect(screen.queryByLabelText('Reference (UTR / cheque no.)')).toBeNull();
    fireEvent.click(screen.getByRole('radio', { name: 'UPI' }));
    await pass(200);
    expect(screen.getByTestId('supplier-qr')).toBeTruthy();
    fireEvent.change(amount, { target: { value: '' } });
    expect(screen.queryByTestId('supplier-qr')).toBeNull();
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('offers only bills still due, and pays against the one chosen', async () => {
    let answered: SupplierLedger | null = null;
    backend({ paySupplier: record('pay_supplier', advLedger) });
    render(<PaySupplierDialog ledger={mehtaLedger} onSaved={(l) => (answered = l)} onClose={() => {}} />);
    const against = screen.getByLabelText('Pay against') as HTMLSelectElement;
    expect([...against.options].map((o) => o.text)).toEqual([
      'On account (oldest bills first)', expect.stringMatching(/^INV-9 · 3\/11\/2026 · ₹11,345.50 due$/),
    ]);
    fireEvent.change(against, { target: { value: '11' } });
    fireEvent.click(screen.getByRole('radio', { name: 'Bank' }));
    fireEvent.change(screen.getByLabelText('Reference (UTR / cheque no.)'), { target: { value: 'UTR77' } });
    await act(async () => fireEvent.keyDown(screen.getByLabelText('Amount'), { key: 'Enter' }));
    expect(of('pay_supplier')[0].args).toEqual([3, 11, 1_234_550, 'BANK', 'UTR77', '']);
    expect(answered).toBe(advLedger);
  });

  it('shows no bill choice when every bill is paid', () => {
    backend();
    render(<PaySupplierDialog ledger={{ ...mehtaLedger, bills: [mehtaLedger.bills[0]] }} onSaved={() => {}} onClose={() => {}} />);
    expect(screen.queryByLabelText('Pay against')).toBeNull();
  });
});

describe('report and statement', () => {
  it('stays open on Escape, and names both CSV files in the notice', async () => {
    backend({
      supplierReport: record('supplier_report', {
        purchasesPaise: 0, returnsPaise: 0, netPaise: 0, paidPaise: 0, taxPaise: 0, billCount: 0, outstandingPaise: 0, advancePaise: 0,
        overduePaise: 0, ageing: [0, 0, 0, 0], trend: [], topSuppliers: [],
        topItems: [{ name: 'Rice', amountPaise: 100, qty: 1, extra: 4050.4, minRatePaise: 0, lastRatePaise: 4000 }], rateUp: [], payModes: [],
      }),
      exportSupplierCsv: record('export_supplier_csv', ['/d/purchases.csv', '/d/balances.csv']),
    });
    render(<SupplierReportDialog onClose={() => { throw new Error('closed'); }} />);
    await screen.findByTestId('supplier-report');
    expect(screen.getAllByTestId('age-bar').map((b) => b.style.width)).toEqual(['0%', '0%', '0%', '0%']);
    expect(screen.getByText('avg ₹40.50')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByRole('dialog', { name: 'Supplier reports' })).toBeTruthy();
    fireEvent.click(screen.getByRole('radio', { name: 'All' }));
    expect(of('supplier_report').at(-1)!.args).toEqual([0, 0]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'CSV' })));
    expect(useLasting.getState().notice).toEqual({ kind: 'files', paths: ['/d/purchases.csv', '/d/balances.csv'] });
  });

  it('prints the statement oldest first, twice without leaving a style behind', async () => {
    vi.useFakeTimers();
    const print = vi.fn();
    vi.stubGlobal('print', print);
    render(<SupplierStatement ledger={mehtaLedger} onClose={() => {}} />);
    const sheet = screen.getByTestId('supplier-sheet');
    expect([...sheet.querySelectorAll('tbody tr')].map((tr) => tr.children[1].textContent)).toEqual([
      'Opening balance', 'Purchase INV-9', 'Payment UPI',
    ]);
    expect(sheet.textContent).toContain('Balance to pay');
    expect(sheet.textContent).toContain('Closing balance: ₹12,345.50 to pay');
    const styles = document.head.querySelectorAll('style').length;
    for (let i = 0; i < 2; i++) {
      fireEvent.click(screen.getByRole('button', { name: 'Print' }));
      await pass(80);
    }
    expect(print).toHaveBeenCalledTimes(2);
    expect(document.head.querySelectorAll('style').length).toBe(styles);
    expect(document.body.classList.contains('printing-invoice')).toBe(false);
    vi.unstubAllGlobals();
  });

  it('writes an advance as advance paid', () => {
    render(<SupplierStatement ledger={advLedger} onClose={() => {}} />);
    const sheet = screen.getByTestId('supplier-sheet');
    expect(sheet.textContent).toContain('Advance paid');
    expect(sheet.textContent).toContain('Closing balance: ₹250 advance');
  });
});
