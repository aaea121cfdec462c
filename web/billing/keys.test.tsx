// Where the counter's keys land: a picker takes them only while it has the
// focus, a refused weight is never charged, a question asked because a figure
// looks wrong starts on its safe answer, and a scanner's burst reaches the
// bill and no other box.
import { useState } from 'react';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from '../core/api';
import { ConfirmDialog } from '../core/ConfirmDialog';
import { Dialog } from '../core/frame';
import { useLang } from '../core/i18n';
import { useToasts } from '../core/problems';
import { MoneyInput } from '../core/ui';
import { useScanner } from './BillingScreen';
import { cartStore, type HeldBill } from './cart';
import { CartLines } from './CartLines';
import { TASK_KEYS, saveBill, useCounterUi, useTaskKey } from './counter';
import { billingEn as en } from './dict';
import { HeldList } from './Pickers';
import { ScanBox } from './ScanBox';
import './group';
import { derive, generalItem } from './rules';
import type { CatalogItem } from './records';

const item = (id: number, pricePaise: number, extra: Partial<CatalogItem> = {}): CatalogItem =>
  generalItem(`Item ${id}`, pricePaise, { id, ...extra });
const s = () => cartStore.getState();
const toasts = () => useToasts.getState().toasts.map((t) => t.text);
const nankhatai = item(3, 36000, { name: 'Nankhatai', unit: 'Kg', loose: true, trackStock: true, stock: 20 });

beforeEach(() => {
  Element.prototype.scrollIntoView ??= () => {};
  useLang.setState({ lang: 'en', langChosen: true });
  useToasts.setState({ toasts: [] });
  useCounterUi.setState({ overlay: null, discountOpen: false });
  cartStore.setState({ held: [], lastBill: null });
  s().clear();
});
afterEach(cleanup);

const NO_TOTALS: number[] = [];
const Lines = () => <CartLines lines={cartStore((c) => c.items)} totals={NO_TOTALS} />;

describe('the held-bills list', () => {
  const held = (id: string, price: number): HeldBill => ({
    id, at: 0, items: [{ key: id, product: item(1, price), qty: 1, pricePaise: price, discount: 0, discountType: 'PERCENTAGE' }],
    customer: null, billDiscountPaise: 0, salesman: null, creditNote: null, coupon: null,
  });

  it('takes a digit only while it has the focus: one typed into the cash box recalls nothing', () => {
    cartStore.setState({ held: [held('h1', 1000), held('h2', 2000)] });
    s().addProduct(item(9, 500));
    useCounterUi.setState({ overlay: 'held' });
    const Page = () => (
      <>{useCounterUi((u) => u.overlay) === 'held' && <HeldList />}<input aria-label="cash" /></>
    );
    render(<Page />);
    const list = screen.getByRole('dialog', { name: en.heldBills });
    expect(document.activeElement).toBe(list);
    const cash = screen.getByRole('textbox', { name: 'cash' });
    cash.focus();
    fireEvent.keyDown(cash, { key: '1' });
    expect([s().held.length, s().items[0].product.id]).toEqual([2, 9]);
    // The list let go of the counter once the focus left it.
    expect(useCounterUi.getState().overlay).toBeNull();

    act(() => useCounterUi.setState({ overlay: 'held' }));
    fireEvent.keyDown(screen.getByRole('dialog', { name: en.heldBills }), { key: '2' });
    expect(s().items[0].pricePaise).toBe(2000);
    expect(s().held.map((h) => h.items[0].product.id)).toEqual([9, 1]);
  });
});

describe('a weight the box refused', () => {
  const typeInto = (text: string) => {
    const box = screen.getByRole('textbox', { name: 'Nankhatai' }) as HTMLInputElement;
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: text } });
    return box;
  };

  it.each([
    ['Enter', (box: HTMLElement) => fireEvent.keyDown(box, { key: 'Enter' })],
    ['Tab away', (box: HTMLElement) => fireEvent.blur(box)],
  ])('stays in the box after %s, keeps the bill from saving, and F12 names its line', async (_n, leave) => {
    const saved: unknown[] = [];
    installBackend({ saveBill: async (d: unknown) => { saved.push(d); throw new Error('no'); } } as never);
    s().addProduct(nankhatai);
    render(<Lines />);
    const box = typeInto('1,5');
    leave(box);
    expect(box.value).toBe('1,5');
    expect(box.getAttribute('aria-invalid')).toBe('true');
    expect(toasts()).toEqual([en.qtyWrongKg]);
    expect(derive(s(), null, []).canSave).toBe(false);
    await saveBill(true);
    expect(saved).toEqual([]);
    expect(toasts().at(-1)).toBe('Nankhatai: “1,5” is not a quantity. Type it again before saving');

    typeInto('1.5');
    fireEvent.keyDown(box, { key: 'Enter' });
    expect([s().items[0].qty, box.value, derive(s(), null, []).canSave]).toEqual([1.5, '1.5', true]);
  });

  it('gives the focus back to the scan box, so the next item typed is not lost in the weight', async () => {
    installBackend({ searchProducts: () => Promise.resolve([]) } as never);
    s().addProduct(nankhatai);
    render(<><ScanBox /><Lines /></>);
    const box = typeInto('-1');
    fireEvent.keyDown(box, { key: 'Enter' });
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('textbox', { name: en.scanPlaceholder })));
  });

  it('shows only what is short when some stock is left, and out of stock when none is', () => {
    s().addProduct({ ...nankhatai, name: 'TMT bar', stock: 250 }, 1500, true);
    s().addProduct({ ...nankhatai, id: 4, name: 'Rod', stock: 0 }, 2, true);
    render(<Lines />);
    expect(screen.getByText('Only 250 Kg in stock')).toBeTruthy();
    expect(screen.getAllByText(en.outOfStock)).toHaveLength(1);
  });
});

describe('a question asked because a figure looks wrong', () => {
  it('starts on its safe answer; a plain question on yes', () => {
    render(<ConfirmDialog safe title="Take ₹5,000.00 out?" yes="Take it out" no="Cancel" onYes={() => {}} onNo={() => {}} />);
    expect(document.activeElement?.textContent).toBe('Cancel');
    cleanup();
    render(<ConfirmDialog title="Delete this bill?" yes="Delete" no="Keep" onYes={() => {}} onNo={() => {}} />);
    expect(document.activeElement?.textContent).toBe('Delete');
  });

  it('a weight far beyond the stock is asked about with the focus on changing it', () => {
    s().addProduct({ ...nankhatai, name: 'Apple Shimla', stock: 38.27 });
    render(<Lines />);
    const box = screen.getByRole('textbox', { name: 'Apple Shimla' });
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: '250' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(screen.getByRole('alertdialog').textContent).toContain('Only 38.27 Kg in stock');
    expect(document.activeElement?.textContent).toBe(en.qtyChange);
  });
});

describe("a scanner's burst", () => {
  const found = item(5, 2500, { name: 'Dolo 650' });
  function Counter({ asking }: { asking: boolean }) {
    useScanner();
    const [cash, setCash] = useState('');
    const [opened, setOpened] = useState(0);
    const box = (
      <MoneyInput label="cash" value={cash} onChange={setCash}
        onKeyDown={(e) => e.key === 'Enter' && setOpened((n) => n + 1)} />
    );
    return (
      <>
        <output aria-label="opened">{opened}</output>
        {asking ? <Dialog title="Open counter" onClose={() => {}}>{box}</Dialog> : box}
      </>
    );
  }
  // A scanner's pace, 5 ms a key, whatever time the test's renders take.
  const burst = (box: HTMLInputElement, code: string) => {
    let at = performance.now() + 1000;
    const clock = vi.spyOn(performance, 'now').mockImplementation(() => at);
    try {
      for (const c of code) {
        at += 5;
        fireEvent.keyDown(box, { key: c });
        fireEvent.change(box, { target: { value: box.value + c } });
      }
      at += 5;
      fireEvent.keyDown(box, { key: 'Enter' });
    } finally {
      clock.mockRestore();
    }
  };

  it.each([
    ['into a box at the counter: the item goes on the bill', false, 1],
    ['under an open question: nothing goes on the bill behind it', true, 0],
  ])('%s, and the box keeps its own text and never sees the Enter', async (_n, asking, lines) => {
    installBackend({ findByBarcode: async () => found } as never);
    render(<Counter asking={asking} />);
    const box = screen.getByRole('textbox', { name: 'cash' }) as HTMLInputElement;
    box.focus();
    fireEvent.change(box, { target: { value: '5' } });
    burst(box, '8901234567890');
    expect(box.value).toBe('5');
    expect(screen.getByRole('status', { name: 'opened' }).textContent).toBe('0');
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(s().items.length).toBe(lines);
    if (asking) expect(toasts().at(-1)).toBe('Barcode 8901234567890 not added: close the open window first');
  });

  it('takes a fast burst with a key no barcode holds as typing: the box keeps what it took and its Enter', async () => {
    installBackend({ findByBarcode: async () => found } as never);
    render(<Counter asking={false} />);
    const box = screen.getByRole('textbox', { name: 'cash' }) as HTMLInputElement;
    box.focus();
    burst(box, '16/12/2026');
    expect(box.value).not.toBe('');
    expect(screen.getByRole('status', { name: 'opened' }).textContent).toBe('1');
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(s().items.length).toBe(0);
  });
});

describe('the task keys', () => {
  function Keyed({ panel }: { panel: 'ask' | 'modal' }) {
    const [ran, setRan] = useState(0);
    useTaskKey(TASK_KEYS.coupon, () => setRan((n) => n + 1));
    return (
      <>
        <output aria-label="ran">{ran}</output>
        {panel === 'ask' ? <aside role="dialog" aria-label="Ask"><input aria-label="question" /></aside>
          : <ConfirmDialog title="Sure?" yes="Yes" no="No" onYes={() => {}} onNo={() => {}} />}
      </>
    );
  }
  it.each([['ask', '1'], ['modal', '0']] as const)('with the %s panel open run %s times', (panel, times) => {
    render(<Keyed panel={panel} />);
    fireEvent.keyDown(window, { key: 't', code: `Key${TASK_KEYS.coupon}`, altKey: true });
    expect(screen.getByRole('status', { name: 'ran' }).textContent).toBe(times);
  });
});
