import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import { useLang } from '../core/i18n';
import { OWNER_PERMS, useSession } from '../core/session';
import { cartStore, latestWriter, startOpenCartSync } from './cart';
import { TASK_KEYS, saveBill, useCounterUi } from './counter';
import { CASH_BOX_KEY, CHIP_KEYS, MODE_KEYS } from './Payment';
import { useShop } from '../core/shop';
import { useLoyaltySettings } from '../loyalty/messages';
import { billingEn as en } from './dict';
import './group';
import { derive, generalItem } from './rules';
import { CartLines } from './CartLines';
import { ScanBox } from './ScanBox';
import { Summary } from './Summary';
import type { CatalogItem } from './records';

const item = (id: number, pricePaise: number, extra: Partial<CatalogItem> = {}): CatalogItem =>
  generalItem(`Item ${id}`, pricePaise, { id, ...extra });

const s = () => cartStore.getState();

function drawSummary() {
  const shown = () => <Summary d={derive(cartStore(), null, [])} />;
  const Live = () => shown();
  return render(<Live />);
}

/** The signed amounts of the summary's rows, top to bottom, and the amount to pay. */
function sumAsRead(): { rows: number[]; toPay: number } {
  const paise = (text: string) => Math.round(Number(text.replace(/[^0-9.]/g, '')) * 100);
  const box = screen.getByTestId('bill-summary');
  const rows: number[] = [];
  for (const el of Array.from(box.querySelectorAll('span'))) {
    const text = el.textContent?.trim() ?? '';
    if (el.children.length > 1 || !/^[+−]?₹[\d,]+\.\d\d$/.test(text)) continue;
    rows.push(text.startsWith('−') ? -paise(text) : paise(text));
  }
  return { rows, toPay: paise(screen.getByTestId('to-pay').textContent ?? '') };
}

beforeEach(() => {
  useLang.setState({ lang: 'en', langChosen: true });
  useSession.setState({ info: null });
  useCounterUi.setState({ discountOpen: false, overlay: null });
  cartStore.setState({ held: [], lastBill: null });
  s().clear();
});

afterEach(cleanup);

describe('the bill summary', () => {
  it('adds up, top to bottom, to what is to pay: line discounts are inside the subtotal, not a line again', () => {
    s().addProduct(item(1, 105955));
    s().updateLine(s().items[0].key, { discount: 4620, discountType: 'FIXED' });
    s().addProduct(item(2, 10045));
    s().setBillDiscount(2000);
    drawSummary();
    const { rows, toPay } = sumAsRead();
    expect(rows.reduce((a, b) => a + b, 0)).toBe(toPay);
    // Subtotal, discount, round off: the ₹46.20 off the line is told only as the customer's saving.
    expect(rows).toEqual([111380, -2000, 20]);
    expect(screen.getByText(`${en.customerSaves}: ₹66.20`)).toBeTruthy();
  });

  it('tells a credit note waiting on an empty cart by what it has left, not as ₹0 off', () => {
    s().setCreditNote({ id: 3, number: 'CN-D1-4', remainingPaise: 9000 });
    drawSummary();
    expect(screen.getByTestId('bill-summary').textContent).toContain(`CN-D1-4 · ${en.creditNoteLeft.replace('{amount}', '₹90')}`);
    expect(screen.getByTestId('bill-summary').textContent).not.toContain('−₹0');
    expect(screen.getByText(`${en.subtotal} · ${en.lineCountMany.replace('{n}', '0')}`)).toBeTruthy();
    act(() => s().addProduct(item(1, 5000)));
    expect(screen.getByText(`${en.subtotal} · ${en.lineCountMany_one.replace('{n}', '1')}`)).toBeTruthy();
    expect(sumAsRead().rows).toEqual([5000, -5000]);
  });

  it('refuses a discount above the user limit where it is typed, naming the limit, and takes one within it', () => {
    useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...OWNER_PERMS, role: 'cashier', maxDisc: 5 } } } as never);
    s().addProduct(item(1, 99999));
    drawSummary();
    fireEvent.click(screen.getByRole('button', { name: new RegExp(en.addDiscount) }));
    const box = screen.getByRole('textbox', { name: en.discount });
    fireEvent.change(box, { target: { value: '60' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(screen.getByRole('alert').textContent).toBe('Your discount limit is 5% of the bill (₹49.99)');
    expect(s().billDiscountPaise).toBe(0);
    expect(useCounterUi.getState().discountOpen).toBe(true);
    fireEvent.change(box, { target: { value: '49.99' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(s().billDiscountPaise).toBe(4999);
    expect(useCounterUi.getState().discountOpen).toBe(false);
  });
});

describe('the scan box', () => {
  it.each([
    ['a barcode', '2*8902000000108', null, 2],
    ['a store code', '3 * TEA-250', null, 3],
    ['a scale label, times its weight', '2*2100420005005', 0.5, 1],
    ['a price label finer than a millionth of a kilo', '2100420999994', 0.0033333, 0.0033333],
    ['a barcode with no quantity', '8902000000108', null, 1],
  ])('takes the quantity typed before %s', async (_n, typed, scanQty, qty) => {
    const asked: string[] = [];
    installBackend({
      findByBarcode: (code: string) => {
        asked.push(code);
        return Promise.resolve(item(8, 1000, { scanQty, loose: scanQty != null }));
      },
      searchProducts: () => Promise.resolve([]),
    } as never);
    render(<ScanBox />);
    const box = screen.getByRole('textbox', { name: en.scanPlaceholder });
    fireEvent.change(box, { target: { value: typed } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await waitFor(() => expect(s().items.length).toBe(1));
    expect(s().items[0].qty).toBe(qty);
    expect(asked).toEqual([typed.replace(/^.*\*\s*/, '')]);
  });

  it('takes the keys when it first shows, unless a panel opened before it holds them', () => {
    render(<ScanBox />);
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: en.scanPlaceholder }));
    cleanup();
    render(<div role="dialog" aria-label="Ask"><input aria-label="question" autoFocus /></div>);
    const question = screen.getByRole('textbox', { name: 'question' });
    expect(document.activeElement).toBe(question);
    render(<ScanBox />);
    expect(document.activeElement).toBe(question);
  });
});

describe('the bill in progress', () => {
  it('comes back from the core on start, and every change of it goes back, none once it is saved', async () => {
    const sent: string[] = [];
    const kept = { items: [{ key: 'l1', product: item(4, 2500), qty: 2, pricePaise: 2500, discount: 0, discountType: 'PERCENTAGE' }], customer: null,
      salesman: null, creditNote: null, coupon: null, billDiscountPaise: 500, extra: { paidNow: '' }, editing: null, payMode: 'UPI', cashGiven: '' };
    installBackend({
      loadOpenCart: () => Promise.resolve(JSON.stringify(kept)),
      saveOpenCart: (json: string) => {
        sent.push(json);
        return Promise.resolve(null);
      },
    } as never);
    await startOpenCartSync();
    expect([s().items.length, s().items[0].qty, s().billDiscountPaise, s().payMode, s().selectedKey, s().extra.gstOff]).toEqual([1, 2, 500, 'UPI', 'l1', false]);
    expect(sent).toEqual([]);

    s().select(null);
    expect(sent).toEqual([]);
    s().addProduct(item(5, 100));
    await waitFor(() => expect(sent.length).toBe(1));
    expect(JSON.parse(sent[0]).items.length).toBe(2);
    s().finish({ id: 1 } as never);
    await waitFor(() => expect(sent.at(-1)).toBe('null'));
  });

  it('writes one text at a time, the newest of those that waited', async () => {
    const sent: string[] = [];
    const answers: (() => void)[] = [];
    const write = latestWriter((t) => {
      sent.push(t);
      return new Promise<void>((r) => answers.push(r));
    });
    write('a');
    write('b');
    write('c');
    expect(sent).toEqual(['a']);
    answers[0]();
    await waitFor(() => expect(sent).toEqual(['a', 'c']));
    answers[1]();
    write('d');
    await waitFor(() => expect(sent).toEqual(['a', 'c', 'd']));
  });
});

describe('the loyalty messages after a save', () => {
  it('queues them for a new bill with a customer, never for a changed one', async () => {
    const queued: unknown[][] = [];
    const saved = (id: number) => ({
      id, label: `D1-${id}`, timestamp: Date.now(), totalPaise: 2500, creditPaise: 0, paymentMode: 'UPI', lines: [],
      customer: { id: 4, name: 'Asha', phone: '9876500011', udhaarPaise: 0 }, extra: { pointsEarned: 25, pointsBalance: 75 },
    });
    installBackend({
      saveBill: () => Promise.resolve(saved(1)),
      updateBill: () => Promise.resolve(saved(2)),
      waStatus: () => Promise.resolve({ mode: 'linked' }),
      waSettings: () => Promise.resolve({ mode: 'linked', autoBills: false }),
      loyaltySettings: () => Promise.resolve({
        enabled: true, pointValuePaise: 100, rupeesPerPoint: 100, welcomePoints: 0, tiersOn: false,
        autoSend: { welcome: true, earned: true, tier: true, reward: true }, messages: {},
      }),
      customerLoyalty: () => Promise.resolve({
        member: { customerId: 4, name: 'Asha', phone: '9876500011', status: 'in', balance: 75, valuePaise: 7500, tier: null, nextTier: null, expiring: 0, lifetimePoints: 75 },
        history: [], coupons: [], rewards: [],
      }),
      waEnqueue: (m: unknown[]) => {
        queued.push(m);
        return Promise.resolve(m.map(() => ({ id: 1, outcome: 'queued' })));
      },
      printSettings: () => Promise.resolve({ printer: '', drawerOnCash: false }),
    } as never);
    useShop.setState({ shop: { name: 'Sona', setupDone: true, roundOff: false } as never });
    useLoyaltySettings.setState({ settings: null });
    const ring = async (editing: boolean) => {
      cartStore.setState({
        items: [{ key: 'l1', product: item(4, 2500), qty: 1, pricePaise: 2500, discount: 0, discountType: 'PERCENTAGE' }],
        customer: { id: 4, name: 'Asha', phone: '9876500011', udhaarPaise: 0 } as never, payMode: 'UPI',
        editing: editing ? { id: 2, label: 'D1-2', paidPaise: 2500 } : null,
      });
      await saveBill(false);
    };
    await ring(false);
    await waitFor(() => expect(queued.length).toBe(1));
    expect(queued[0]).toMatchObject([{ kind: 'loyalty', dedupeKey: 'loyalty:earned:1' }]);
    await ring(true);
    await new Promise((r) => setTimeout(r, 50));
    expect(queued.length).toBe(1);
  });
});

describe('a cart line', () => {
  it("names its step buttons by the item, so a screen reader hears which line they change", () => {
    Element.prototype.scrollIntoView ??= () => {};
    s().addProduct(item(1, 6000));
    s().addProduct(item(2, 3000));
    render(<CartLines lines={s().items} totals={[6000, 3000]} />);
    fireEvent.click(screen.getByRole('button', { name: 'More Item 2' }));
    expect(s().items.map((l) => l.qty)).toEqual([1, 2]);
    expect(screen.getByRole('button', { name: 'Less Item 1' })).toBeTruthy();
  });
});

describe('a typed quantity too small for the unit', () => {
  it.each([['0.4g', 'Kg', '400g'], ['0.4ml', 'Ltr', '400ml']])('%s on a %s item shows in red and keeps the bill from saving until mended', async (typed, unit, mended) => {
    const saved: unknown[] = [];
    Element.prototype.scrollIntoView ??= () => {};
    installBackend({ saveBill: async (d: unknown) => { saved.push(d); throw new Error('no'); } } as never);
    s().addProduct(item(1, 6000, { unit, loose: true }));
    const Live = () => <CartLines lines={cartStore((c) => c.items)} totals={[6000]} />;
    render(<Live />);
    const box = screen.getByRole('textbox', { name: 'Item 1' });
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: typed } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(screen.getByText(en.qtyZero)).toBeTruthy();
    expect(box.getAttribute('aria-invalid')).toBe('true');
    expect(derive(s(), null, []).canSave).toBe(false);
    await saveBill(false);
    expect(saved).toEqual([]);
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: mended } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(screen.queryByText(en.qtyZero)).toBeNull();
    expect([s().items[0].qty, derive(s(), null, []).canSave]).toEqual([0.4, true]);
  });
});

describe('the coupon entry opened by its key', () => {
  it('takes the focus a frame later only if the cashier has not gone to another box meanwhile', async () => {
    s().addProduct(item(1, 30000));
    render(<><Summary d={derive(s(), null, [])} /><input aria-label="cash" /></>);
    fireEvent.keyDown(window, { key: 't', code: `Key${TASK_KEYS.coupon}`, altKey: true });
    const cash = screen.getByRole('textbox', { name: 'cash' });
    cash.focus();
    await act(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
    expect(screen.getByRole('textbox', { name: en.couponCode })).toBeTruthy();
    expect(document.activeElement).toBe(cash);
  });
});

describe('a coupon refused for a small bill', () => {
  it('is checked again as the bill grows, and goes on once the bill reaches its minimum', async () => {
    const asked: number[] = [];
    installBackend({
      couponCheck: async (code: string, _c: unknown, subtotal: number) => {
        asked.push(subtotal);
        if (subtotal < 50000) throw { code: 'invalid', message: 'this coupon needs a bill of ₹500' };
        return { couponId: 1, code, title: '', discountPaise: 5000, kind: 'flat', percent: 0, flatPaise: 5000, maxDiscountPaise: 0, minBillPaise: 50000 };
      },
    } as never);
    s().addProduct(item(1, 30000));
    drawSummary();
    fireEvent.click(screen.getByRole('button', { name: new RegExp(en.applyCoupon) }));
    const box = screen.getByRole('textbox', { name: en.couponCode });
    fireEvent.change(box, { target: { value: 'SAVE50' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await screen.findByText('This coupon needs a bill of ₹500');
    act(() => s().addProduct(item(2, 25000)));
    await waitFor(() => expect(s().coupon?.code).toBe('SAVE50'));
    expect(screen.queryByText('This coupon needs a bill of ₹500')).toBeNull();
    expect(asked).toEqual([30000, 55000]);
  });
});

describe('the counter keys', () => {
  it('gives every Alt letter one task, none of them a browser menu key', () => {
    const letters = [...Object.values(MODE_KEYS), CASH_BOX_KEY, ...CHIP_KEYS, ...Object.values(TASK_KEYS)];
    expect(new Set(letters).size).toBe(letters.length);
    for (const menu of ['D', 'E', 'F']) expect(letters).not.toContain(menu);
  });
});
