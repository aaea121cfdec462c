import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from '../core/api';
import type { PurchaseDetail } from '../core/contract';
import { useLang } from '../core/i18n';
import { useToasts } from '../core/problems';
import '../core/groups';
import { PurchaseEntryDialog } from './PurchaseEntryDialog';
import { freeLine, lineOut, middayOf, productLine } from './purchaseEntry';

vi.mock('../core/picture', async (real) => ({
  ...(await real<typeof import('../core/picture')>()),
  pictureDataUrl: vi.fn(async () => 'data:image/jpeg;base64,AAAA'),
}));

const calls: { cmd: string; args: unknown[] }[] = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
const record = (cmd: string, answer: unknown) => (...args: unknown[]): Promise<any> => {
  calls.push({ cmd, args });
  return answer instanceof Error ? Promise.reject({ code: 'invalid', message: answer.message }) : Promise.resolve(answer);
};
const of = (cmd: string) => calls.filter((c) => c.cmd === cmd);

const RICE = { id: 8, name: 'Rice', variant: 'Sona 1kg', unit: 'kg', gstRate: 5 };
const SUPPLIER = { id: 3, name: 'Mehta Traders' };
const DETAIL: PurchaseDetail = {
  form: {
    supplierId: 3, kind: 'PURCHASE', billNumber: 'INV-9', billDate: new Date(2026, 10, 3, 12).getTime(),
    lines: [{ itemId: 8, itemName: 'Rice Sona 1kg', unit: 'kg', qty: 2.5, ratePaise: 4000, taxPct: 5, sellingPricePaise: 5000 }],
    discountPaise: 500, otherChargesPaise: 0, note: '',
  },
  hasPhoto: true,
};

beforeEach(() => {
  calls.length = 0;
  useLang.setState({ lang: 'en', langChosen: true });
  useToasts.setState({ toasts: [] } as never);
});
afterEach(cleanup);

describe('purchase lines', () => {
  it('takes a product unit or Pcs and its GST, and a free line as Pcs at GST 0 with no selling price', () => {
    expect(productLine({ ...RICE, unit: '', gstRate: null })).toMatchObject({ itemId: 8, name: 'Rice Sona 1kg', unit: 'Pcs', tax: '0', qty: '1' });
    expect(productLine({ ...RICE, variant: '' })).toMatchObject({ name: 'Rice', unit: 'kg', tax: '5' });
    const free = { ...freeLine('  Packing charges '), rate: '20', sell: '30' };
    expect(lineOut(free, 'PURCHASE')).toEqual({ itemId: null, itemName: 'Packing charges', unit: 'Pcs', qty: 1, ratePaise: 2000, taxPct: 0, sellingPricePaise: 0 });
  });

  it('reads unreadable texts as 0 and sends no selling price on a return', () => {
    const line = { ...productLine(RICE), qty: '.', rate: '', tax: '', sell: '50' };
    expect(lineOut(line, 'PURCHASE')).toMatchObject({ qty: 0, ratePaise: 0, taxPct: 0, sellingPricePaise: 5000 });
    expect(lineOut(line, 'RETURN').sellingPricePaise).toBe(0);
  });

  it('puts a chosen day at 12:00 local time', () => {
    expect(middayOf('2026-11-03')).toBe(new Date(2026, 10, 3, 12).getTime());
    expect(middayOf('')).toBeNull();
  });
});

describe('purchase entry dialog', () => {
  const open = (props: Partial<Parameters<typeof PurchaseEntryDialog>[0]> = {}) => {
    const saved = vi.fn();
    render(<PurchaseEntryDialog supplier={SUPPLIER} kind="PURCHASE" editId={null} onClose={() => {}} onSaved={saved} {...props} />);
    return saved;
  };
  const search = async (text: string) => {
    const box = screen.getByLabelText('Add item');
    fireEvent.change(box, { target: { value: text } });
    await act(() => new Promise((r) => setTimeout(r, 130)));
    await act(async () => fireEvent.keyDown(box, { key: 'Enter' }));
  };

  it('adds 2.5 kg at ₹40 with 5 % as ₹105, ₹100 after ₹5 off, and saves the bill by keyboard', async () => {
    installBackend({ searchProducts: record('search_products', [RICE]), savePurchase: record('save_purchase', 41) });
    const saved = open();
    expect(document.activeElement).toBe(screen.getByLabelText("Supplier's bill no."));
    expect(screen.getByText("Add the items on the supplier's bill")).toBeTruthy();
    await search('ric');
    expect(of('search_products').at(-1)!.args).toEqual(['ric', 6]);
    fireEvent.change(screen.getByLabelText('Qty 1'), { target: { value: '2.5' } });
    fireEvent.change(screen.getByLabelText('Rate (₹) 1'), { target: { value: '40' } });
    const line = screen.getByTestId('purchase-line');
    expect(within(line).getByText('₹105')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Discount'), { target: { value: '5' } });
    expect(screen.getByTestId('purchase-totals').textContent).toBe('Subtotal₹100.00GST₹5.00Total₹100.00');
    await act(async () => fireEvent.keyDown(window, { key: 's', ctrlKey: true }));
    expect(of('save_purchase')[0].args[0]).toMatchObject({
      supplierId: 3, kind: 'PURCHASE', discountPaise: 500, otherChargesPaise: 0, note: '',
      lines: [{ itemId: 8, itemName: 'Rice Sona 1kg', unit: 'kg', qty: 2.5, ratePaise: 4000, taxPct: 5, sellingPricePaise: 0 }],
    });
    expect(of('set_purchase_photo')).toEqual([]);
    expect(useToasts.getState().toasts.at(-1)!.text).toBe('Purchase saved · ₹100 · stock added');
    expect(saved).toHaveBeenCalledOnce();
  });

  it('adds a name that finds nothing as a free line, with its selling price shut, and a return shows no sell price heading', async () => {
    installBackend({ searchProducts: record('search_products', []) });
    open({ kind: 'RETURN' });
    await search('Packing charges');
    const line = screen.getByTestId('purchase-line');
    expect(within(line).getByText('Not in products: no stock change')).toBeTruthy();
    expect(screen.queryByText('New sell price')).toBeNull();
    expect(screen.queryByLabelText('New sell price 1')).toBeNull();
    cleanup();
    open();
    await search('Packing charges');
    expect((screen.getByLabelText('New sell price 1') as HTMLInputElement).disabled).toBe(true);
  });

  it('sends a chosen day as 12:00 local time', async () => {
    installBackend({ searchProducts: record('search_products', [RICE]), savePurchase: record('save_purchase', 41) });
    open();
    fireEvent.change(screen.getByLabelText('Bill date'), { target: { value: '03/11/2026' } });
    await search('ric');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Save/ })));
    expect((of('save_purchase')[0].args[0] as { billDate: number }).billDate).toBe(new Date(2026, 10, 3, 12).getTime());
  });

  it('changes a bill without touching its photo, and sends "" once the photo is removed', async () => {
    installBackend({
      purchaseDetail: record('purchase_detail', DETAIL), purchasePhoto: record('purchase_photo', 'data:image/jpeg;base64,BBBB'),
      updatePurchase: record('update_purchase', null), setPurchasePhoto: record('set_purchase_photo', null),
    });
    open({ editId: 11 });
    await screen.findByAltText('Bill photo');
    expect((screen.getByLabelText('New sell price 1') as HTMLInputElement).value).toBe('50');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Save/ })));
    expect(of('update_purchase')[0].args).toEqual([11, expect.objectContaining({ billNumber: 'INV-9', discountPaise: 500 })]);
    expect(of('set_purchase_photo')).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Save/ })));
    expect(of('set_purchase_photo').map((c) => c.args)).toEqual([[11, '']]);
  });

  it('deletes with the box cleared as reverseStock false', async () => {
    installBackend({ purchaseDetail: record('purchase_detail', { ...DETAIL, hasPhoto: false }), deletePurchase: record('delete_purchase', null) });
    const saved = open({ editId: 11 });
    await screen.findByTestId('purchase-line');
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const box = screen.getByRole('checkbox', { name: /Also remove these items from stock/ }) as HTMLInputElement;
    expect(box.checked).toBe(true);
    fireEvent.click(box);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Yes, delete' })));
    expect(of('delete_purchase')[0].args).toEqual([11, false]);
    expect(saved).toHaveBeenCalledOnce();
  });

  it('keeps a stored bill when its photo fails, shows the photo error, and stores the bill only once on another try', async () => {
    installBackend({
      searchProducts: record('search_products', [RICE]), savePurchase: record('save_purchase', 41),
      updatePurchase: record('update_purchase', null), setPurchasePhoto: record('set_purchase_photo', new Error('photo is too large')),
    });
    const saved = open();
    await search('ric');
    const file = new File(['x'], 'bill.jpg', { type: 'image/jpeg' });
    await act(async () => fireEvent.change(screen.getByLabelText('Bill photo', { selector: 'input' }), { target: { files: [file] } }));
    await screen.findByAltText('Bill photo');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Save/ })));
    expect(screen.getByRole('alert').textContent).toBe('Photo is too large');
    expect(saved).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Save/ })));
    expect(of('save_purchase')).toHaveLength(1);
    expect(of('update_purchase').map((c) => c.args[0])).toEqual([41]);
    // Closed now, the screen still hears of the stored bill.
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(saved).toHaveBeenCalledOnce();
  });
});
