import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from '../core/api';
import { useLang } from '../core/i18n';
import { useToasts } from '../core/problems';
import { printSavedBill } from '../printing/print';
import { cartStore } from './cart';
import { billingEn as en } from './dict';
import './group';
import type { CreditNote, ReturnInput, ReturnSource } from './returns';
import { ReturnsDialog } from './ReturnsDialog';
import { TodayChip } from './BillingScreen';

vi.mock('../printing/print', () => ({ printSavedBill: vi.fn(() => Promise.resolve('printed')) }));

const MEENA = { id: 5, name: 'Meena', phone: '9876543210', udhaarPaise: 0 };

const sale = (customer: typeof MEENA | null = null): ReturnSource => ({
  billId: 40, label: 'D1-12', timestamp: Date.UTC(2026, 11, 14, 6), customer, subtotalPaise: 30000, totalPaise: 20000, refundedPaise: 0,
  lines: [
    { itemId: 91, productId: 3, name: 'Kurta', variant: 'M · Blue', qty: 1, returnedQty: 0, totalPaise: 10000 },
    { itemId: 90, productId: 4, name: 'Sugar', variant: '', qty: 2.5, returnedQty: 0.5, totalPaise: 20000 },
    { itemId: 92, productId: 5, name: 'Bag', variant: '', qty: 1, returnedQty: 1, totalPaise: 0 },
  ],
});

const note = (left: number, amountPaise = 5000): CreditNote => ({ id: 8, number: 'CN-D1-13', customerId: null, amountPaise, usedPaise: amountPaise - left, createdAt: 0 });

let saved: ReturnInput[];
let onClose: ReturnType<typeof vi.fn<() => void>>;

function open(backend: { bill?: ReturnSource | null; note?: CreditNote | null; save?: (i: ReturnInput) => Promise<unknown>; sales?: () => number }) {
  installBackend({
    reportSummary: (() => Promise.resolve({ salesPaise: backend.sales?.() ?? 0, bills: 3 })) as never,
    findReturnBill: () => Promise.resolve(backend.bill ?? null),
    findCreditNote: () => Promise.resolve(backend.note ?? null),
    saveReturn: ((input: ReturnInput) => {
      saved.push(input);
      return backend.save ? backend.save(input) : Promise.resolve({ bill: { id: 41, totalPaise: -6667, kind: 'return' }, creditNote: null });
    }) as never,
  });
  render(<ReturnsDialog onClose={onClose} />);
}

async function find(text: string) {
  const box = screen.getByRole('textbox', { name: en.returnNumberHint.replace('{example}', '12') });
  expect(document.activeElement).toBe(box);
  fireEvent.change(box, { target: { value: text } });
  fireEvent.keyDown(box, { key: 'Enter' });
}

const row = (name: string) => screen.getByText(name).closest('li')!;
const plus = (name: string) => fireEvent.click(screen.getByRole('button', { name: `One more ${name}` }));
const toasts = () => useToasts.getState().toasts.map((t) => [t.text, t.tone]);

beforeEach(() => {
  saved = [];
  onClose = vi.fn<() => void>();
  vi.mocked(printSavedBill).mockClear();
  useLang.setState({ lang: 'en', langChosen: true });
  useToasts.setState({ toasts: [] });
  cartStore.getState().clear();
  cartStore.getState().setCustomer(null);
});
afterEach(cleanup);

describe('a found bill', () => {
  it('shows its lines, keeps refunds off until something is chosen, and offers udhaar only with a customer', async () => {
    open({ bill: sale() });
    await find(' d1-12 ');
    await screen.findByText(`${en.billNo} D1-12`);
    expect(row('Kurta').textContent).toContain('M · Blue · sold 1');
    expect(row('Sugar').textContent).toContain('sold 2.5 · 0.5 came back earlier');
    expect(row('Bag').textContent).toContain(en.allReturned);
    expect(screen.queryByRole('button', { name: 'One more Bag' })).toBeNull();
    expect(screen.queryByRole('button', { name: en.refundUdhaar })).toBeNull();
    for (const key of ['exchangeNow', 'refundCash', 'refundUpi', 'refundCard', 'refundCreditNote'] as const)
      expect(screen.getByRole('button', { name: en[key] })).toHaveProperty('disabled', true);

    plus('Sugar');
    plus('Sugar');
    plus('Sugar');
    expect(row('Sugar').querySelector<HTMLInputElement>('[data-testid="return-qty"]')!.value).toBe('2');
    expect(screen.getByTestId('money-back').textContent).toBe('₹106.67');
    expect(screen.getByRole('button', { name: en.refundCash })).toHaveProperty('disabled', false);

    cleanup();
    open({ bill: sale(MEENA) });
    await find('D1-12');
    await screen.findByText(`${en.billNo} D1-12 · Meena`);
    expect(screen.getByRole('button', { name: en.refundUdhaar })).toBeTruthy();
  });

  it.each([
    ['refundCash', 'CASH', true],
    ['refundUpi', 'UPI', false],
  ] as const)('%s saves, tells the money back, prints (drawer %s) and closes', async (key, mode, drawer) => {
    open({ bill: sale() });
    await find('D1-12');
    await screen.findByText(`${en.billNo} D1-12`);
    plus('Kurta');
    plus('Sugar');
    fireEvent.click(screen.getByRole('button', { name: en[key] }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(saved).toEqual([{ billId: 40, lines: [{ itemId: 90, qty: 1 }, { itemId: 91, qty: 1 }], mode }]);
    expect(toasts()).toEqual([['Return saved · ₹66.67 back', 'ok']]);
    expect(printSavedBill).toHaveBeenCalledWith(expect.objectContaining({ id: 41 }), { openDrawer: drawer });
  });

  it('has the day\'s chip read the sales again once the return is saved', async () => {
    let sales = 50000;
    open({ bill: sale(), sales: () => sales, save: () => {
      sales -= 6667;
      return Promise.resolve({ bill: { id: 41, totalPaise: -6667, kind: 'return' }, creditNote: null });
    } });
    render(<TodayChip />);
    await screen.findByText('Today ₹500 · 3 bills');
    await find('D1-12');
    await screen.findByText(`${en.billNo} D1-12`);
    plus('Kurta');
    fireEvent.click(screen.getByRole('button', { name: en.refundCash }));
    await screen.findByText('Today ₹433.33 · 3 bills');
  });

  it('refunds what the box shows, and refuses less than a gram in its own words', async () => {
    open({ bill: sale() });
    await find('D1-12');
    await screen.findByText(`${en.billNo} D1-12`);
    const box = row('Sugar').querySelector<HTMLInputElement>('[data-testid="return-qty"]')!;
    for (const [typed, shown, back] of [['0.0004', '0', '₹0.00'], ['0.2504', '0.25', '₹13.33']]) {
      fireEvent.focus(box);
      fireEvent.change(box, { target: { value: typed } });
      fireEvent.keyDown(box, { key: 'Enter' });
      expect([box.value, screen.getByTestId('money-back').textContent]).toEqual([shown, back]);
    }
    fireEvent.click(screen.getByRole('button', { name: en.refundCash }));
    await waitFor(() => expect(saved).toEqual([{ billId: 40, lines: [{ itemId: 90, qty: 0.25 }], mode: 'CASH' }]));
    cleanup();
    open({ bill: sale() });
    await find('D1-12');
    await screen.findByText(`${en.billNo} D1-12`);
    const fresh = row('Sugar').querySelector<HTMLInputElement>('[data-testid="return-qty"]')!;
    fireEvent.focus(fresh);
    fireEvent.change(fresh, { target: { value: '0.0004' } });
    fireEvent.keyDown(fresh, { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toBe('Return at least 0.001 of Sugar, or type 0');
    expect(screen.getByRole('button', { name: en.refundCash })).toHaveProperty('disabled', true);
  });

  it('keeps the dialog and the choices when the core refuses', async () => {
    open({ bill: sale(), save: () => Promise.reject({ code: 'invalid', message: 'only 0 of Kurta can still be returned' }) });
    await find('D1-12');
    await screen.findByText(`${en.billNo} D1-12`);
    plus('Kurta');
    fireEvent.click(screen.getByRole('button', { name: en.refundCard }));
    await screen.findByText('Only 0 of Kurta can still be returned');
    expect(onClose).not.toHaveBeenCalled();
    expect(row('Kurta').querySelector<HTMLInputElement>('[data-testid="return-qty"]')!.value).toBe('1');
    expect(screen.getByRole('button', { name: en.refundCard })).toHaveProperty('disabled', false);
  });

  it.each([
    ['a walk-in cart takes the bill customer', null, 'Meena'],
    ['a cart with a customer keeps it', { id: 9, name: 'Ravi', phone: '', udhaarPaise: 0 }, 'Ravi'],
  ])('exchange puts the new note on the bill: %s', async (_n, cartCustomer, after) => {
    cartStore.getState().setCustomer(cartCustomer);
    open({ bill: sale(MEENA), save: () => Promise.resolve({ bill: { id: 41, totalPaise: -6667 }, creditNote: note(6667, 6667) }) });
    await find('D1-12');
    await screen.findByText(`${en.billNo} D1-12 · Meena`);
    plus('Kurta');
    fireEvent.click(screen.getByRole('button', { name: en.exchangeNow }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(saved[0].mode).toBe('CREDIT_NOTE');
    expect(cartStore.getState().customer?.name).toBe(after);
    expect(cartStore.getState().creditNote).toEqual({ id: 8, number: 'CN-D1-13', remainingPaise: 6667 });
    expect(toasts()).toEqual([['Credit note CN-D1-13 (₹66.67) is on the bill', 'ok']]);
    expect(printSavedBill).not.toHaveBeenCalled();
  });
});

describe('lookups', () => {
  it.each([
    ['CN-D1-13', { note: null }, 'No credit note CN-D1-13'],
    ['cn-d1-13', { note: note(0) }, 'Credit note CN-D1-13 is already used up'],
    ['PTS-4', { note: note(100), bill: null }, 'No bill PTS-4 on this computer'],
  ])('%s answers in the error box', async (typed, backend, text) => {
    open(backend);
    await find(typed);
    expect((await screen.findByRole('alert')).textContent).toBe(text);
  });

  it('offers a note with 1 paisa left and puts it on the bill', async () => {
    open({ note: note(1) });
    await find('Cn-D1-13');
    await screen.findByText('₹0.01 left to use');
    fireEvent.click(screen.getByRole('button', { name: en.useInThisBill }));
    expect(cartStore.getState().creditNote).toEqual({ id: 8, number: 'CN-D1-13', remainingPaise: 1 });
    expect(onClose).toHaveBeenCalled();
  });
});

describe('closing', () => {
  it('takes Escape before the screen behind and closes on the backdrop', () => {
    const behind = vi.fn();
    window.addEventListener('keydown', behind);
    open({});
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(behind).not.toHaveBeenCalled();
    window.removeEventListener('keydown', behind);

    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
