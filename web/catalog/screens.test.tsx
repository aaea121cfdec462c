import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import { useLang } from '../core/i18n';
import { useShop } from '../core/shop';
import './group';
import { GridStockInDialog } from './StylesPanel';
import { ProductEditor, StockAdjustDialog } from './ProductEditor';
import { LabelsDialog } from './LabelsDialog';
import type { StyleDetail } from './styleRules';

const calls: { cmd: string; args: unknown[] }[] = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
const record = (cmd: string, answer: unknown) => (...args: unknown[]): Promise<any> => {
  calls.push({ cmd, args });
  return Promise.resolve(answer);
};

const SHIRT: StyleDetail = {
  style: {
    id: 7, name: 'Cotton Shirt', designNo: 'CS-104', brand: '', category: '', season: '', sizes: ['S', 'M'], colors: ['Black'],
    pricePaise: 89900, mrpPaise: 0, purchasePricePaise: 64000, gstRate: 5, hsn: '',
  },
  variants: [
    { itemId: 21, size: 'S', color: 'Black', barcode: '2000001', stock: 1 },
    { itemId: 22, size: 'M', color: 'Black', barcode: '2000002', stock: 0 },
  ],
};

beforeEach(() => {
  calls.length = 0;
  useLang.setState({ lang: 'en', langChosen: true });
  useShop.setState({ shop: { name: 'Test', setupDone: true, displayOnStart: false, businessKind: 'clothes', modulesOn: [], modulesOff: [] } });
});
afterEach(cleanup);

describe('grid stock-in', () => {
  it('shows ₹2,688 for 4 pieces at ₹640 with 5 % GST from a supplier, and saves the purchase with labels for what came', async () => {
    installBackend({
      getStyle: record('get_style', SHIRT),
      listSuppliers: record('list_suppliers', [{ id: 3, name: 'Mehta Traders' }]),
      savePurchase: record('save_purchase', { id: 1 }),
    });
    let labels: unknown = null;
    render(<GridStockInDialog styleId={7} onClose={() => {}} onSaved={(l) => (labels = l)} />);
    const small = await screen.findByRole('textbox', { name: 'S Black' });
    await waitFor(() => expect(document.activeElement).toBe(small));
    fireEvent.change(small, { target: { value: '4a' } });
    fireEvent.change(screen.getByRole('textbox', { name: 'M Black' }), { target: { value: '123456' } });
    expect((screen.getByRole('textbox', { name: 'M Black' }) as HTMLInputElement).value).toBe('12345');
    fireEvent.change(screen.getByRole('textbox', { name: 'M Black' }), { target: { value: '' } });
    await screen.findByRole('option', { name: 'Mehta Traders' });
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '3' } });
    expect(screen.getByTestId('grid-total').textContent).toBe('Total 4 pcs · ₹2,688');
    await act(async () => fireEvent.keyDown(small, { key: 'Enter', ctrlKey: true }));
    const sent = calls.find((c) => c.cmd === 'save_purchase')!.args[0] as { lines: unknown[]; supplierId: number };
    expect(sent.supplierId).toBe(3);
    expect(sent.lines).toEqual([
      { itemId: 21, itemName: 'Cotton Shirt CS-104 S / Black', unit: 'Pcs', qty: 4, ratePaise: 64000, taxPct: 5, sellingPricePaise: 0 },
    ]);
    expect(labels).toEqual([{ productId: 21, name: 'Cotton Shirt CS-104', variant: 'S / Black', barcode: '2000001', copies: 4 }]);
  });
});

describe('product editor', () => {
  it('in a clothing shop saves size / colour as the variant and GST by price', async () => {
    installBackend({ saveProduct: record('save_product', { id: 5, name: 'Kurta' }), nextBarcode: record('next_barcode', '200') });
    render(<ProductEditor id={null} categories={[]} onClose={() => {}} onSaved={() => {}} onChangeStock={() => {}} />);
    fireEvent.change(screen.getByLabelText(/Product name/), { target: { value: 'Kurta' } });
    fireEvent.click(screen.getByRole('button', { name: 'M' }));
    fireEvent.click(screen.getByRole('button', { name: 'Blue' }));
    fireEvent.change(screen.getByLabelText('Selling price'), { target: { value: '2500.01' } });
    fireEvent.change(screen.getByLabelText('Barcode'), { target: { value: '8901 0580 00017' } });
    expect((screen.getByLabelText('Barcode') as HTMLInputElement).value).toBe('8901058000017');
    expect(screen.getByText('GST on this price: 18%')).toBeTruthy();
    await act(async () => fireEvent.keyDown(window, { key: 's', ctrlKey: true }));
    const form = calls.find((c) => c.cmd === 'save_product')!.args[0] as Record<string, unknown>;
    expect(form).toMatchObject({ variant: 'M / Blue', gstRate: 18, pricePaise: 250001, minStockAlert: 2, barcode: '8901058000017' });
  });

  it('refuses a name of blanks in the footer and sends nothing; the discount stops at 100', async () => {
    useShop.setState({ shop: { name: 'Test', setupDone: true, displayOnStart: false, businessKind: 'kirana', modulesOn: [], modulesOff: [] } });
    installBackend({ saveProduct: record('save_product', {}) });
    render(<ProductEditor id={null} categories={[]} onClose={() => {}} onSaved={() => {}} onChangeStock={() => {}} />);
    fireEvent.change(screen.getByLabelText(/Product name/), { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'More details' }));
    fireEvent.change(screen.getByLabelText('Discount on every sale (%)'), { target: { value: '150' } });
    expect((screen.getByLabelText('Discount on every sale (%)') as HTMLInputElement).value).toBe('100');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /Save/ })));
    expect(screen.getByRole('alert').textContent).toBe('E.g. Tata Salt');
    expect(calls).toEqual([]);
  });
});

describe('stock dialog', () => {
  it('previews a count of 0 in the danger colour, saves it, and ignores Enter while empty', async () => {
    installBackend({ adjustStock: record('adjust_stock', 0) });
    render(<StockAdjustDialog target={{ id: 4, name: 'Soap', variant: '', unit: 'Pcs', stock: 6 }} onClose={() => {}} onSaved={() => {}} />);
    const qty = screen.getByLabelText('How many came?');
    fireEvent.keyDown(qty, { key: 'Enter' });
    expect(calls).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Correct the count' }));
    fireEvent.change(screen.getByLabelText('How many are there now?'), { target: { value: '-0' } });
    const after = screen.getByTestId('stock-after');
    expect(after.textContent).toBe('0');
    expect(after.className).toContain('text-danger-600');
    await act(async () => fireEvent.keyDown(screen.getByLabelText('How many are there now?'), { key: 'Enter' }));
    expect(calls[0].args[0]).toEqual({ productId: 4, mode: 'SET', qty: 0, note: '' });
  });
});

describe('labels dialog', () => {
  it('gives copy controls only to items with a barcode and keeps copies within 500', async () => {
    installBackend({ labelSettings: record('label_settings', { printer: 'TSC', size: '38x25' }) });
    render(<LabelsDialog onClose={() => {}} items={[
      { productId: 1, name: 'Shirt', variant: 'S', barcode: '111', copies: 2 },
      { productId: 2, name: 'Shirt', variant: 'M', barcode: '', copies: 3 },
    ]} />);
    expect(screen.getAllByRole('textbox')).toHaveLength(1);
    fireEvent.change(screen.getByRole('textbox'), { target: { value: '900' } });
    expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('500');
    expect(screen.getByText('500 labels')).toBeTruthy();
  });
});
