import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import { useLang } from '../core/i18n';
import { OWNER_PERMS } from '../core/perms';
import { useSession } from '../core/session';
import { useShop } from '../core/shop';
import './group';
import { GridStockInDialog } from './StylesPanel';
import { ProductEditor, StockAdjustDialog } from './ProductEditor';
import { emptyProductForm, type ProductForm } from './productRules';
import { LabelsDialog } from './LabelsDialog';
import { ImportDialog } from './ImportDialog';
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
  useSession.setState({ info: null });
  useLang.setState({ lang: 'en', langChosen: true });
  useShop.setState({ shop: { name: 'Test', setupDone: true, displayOnStart: false, businessKind: 'clothes', modulesOn: [], modulesOff: [] } });
});
afterEach(cleanup);

describe('grid stock-in', () => {
  it('shows ₹2,688 for 4 pieces at ₹640 with 5 % GST from a supplier, and saves the purchase with labels for what came', async () => {
    installBackend({
      getStyle: record('get_style', SHIRT),
      listSuppliers: record('list_suppliers', [{
        supplier: {
          id: 3, name: 'Mehta Traders', contactPerson: '', phone: '', gstin: '', address: '', category: '', creditDays: 0,
          openingPaise: 0, notes: '', createdAt: 0, upiId: '',
        },
        balancePaise: 0, overduePaise: 0, lastActivity: 0, nextDueDate: 0,
      }]),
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
    expect(labels).toEqual([{ productId: 21, name: 'Cotton Shirt CS-104', variant: 'S / Black', barcode: '2000001', copies: 4, pricePaise: 89900, mrpPaise: 0, stock: 5 }]);
  });
  it('offers no supplier to a manager without the cost right, and stocks in without one', async () => {
    useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...OWNER_PERMS, role: 'manager', cost: false } } });
    installBackend({ getStyle: record('get_style', SHIRT), listSuppliers: record('list_suppliers', []), styleStockIn: record('style_stock_in', 4) });
    render(<GridStockInDialog styleId={7} onClose={() => {}} onSaved={() => {}} />);
    const small = await screen.findByRole('textbox', { name: 'S Black' });
    fireEvent.change(small, { target: { value: '4' } });
    expect(screen.queryByRole('combobox')).toBeNull();
    expect(screen.queryByText('From supplier')).toBeNull();
    await act(async () => fireEvent.keyDown(small, { key: 'Enter', ctrlKey: true }));
    expect(calls.map((c) => c.cmd)).toEqual(['get_style', 'style_stock_in']);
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

describe('product drawer', () => {
  const KIRANA = { name: 'Test', setupDone: true, displayOnStart: false, businessKind: 'kirana', modulesOn: [], modulesOff: [] };
  const SAVED: ProductForm = {
    ...emptyProductForm(), id: 9, name: 'Moong dal', pricePaise: 12000, purchasePricePaise: 9000, gstRate: 12, hsn: '0713', stock: 4,
  };
  const editor = (id: number | null, props: Partial<Parameters<typeof ProductEditor>[0]> = {}) =>
    render(<ProductEditor id={id} categories={[]} onClose={() => {}} onSaved={() => {}} onChangeStock={() => {}} {...props} />);
  const pressed = () => screen.getAllByRole('button', { pressed: true }).map((b) => b.textContent);

  it('shows a stored 12 % among the slabs and says what the shop default stands for', async () => {
    useShop.setState({ shop: { ...KIRANA, gstEnabled: true, gstDefaultRate: 18 } });
    installBackend({ getProduct: record('get_product', SAVED) });
    editor(9);
    await screen.findByDisplayValue('Moong dal');
    const chips = ['Shop default (18%)', '0%', '3%', '5%', '12%', '18%', '40%'];
    for (const name of chips) expect(screen.getByRole('button', { name })).toBeTruthy();
    expect(pressed()).toEqual(['12%']);
  });

  it('asks before Escape drops a filled form, and closes an untouched one at once', async () => {
    useShop.setState({ shop: KIRANA });
    let closed = 0;
    editor(null, { onClose: () => closed++ });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(closed).toBe(1);
    cleanup();
    editor(null, { onClose: () => closed++ });
    fireEvent.change(screen.getByLabelText(/Product name/), { target: { value: 'Moong dal' } });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(closed).toBe(1);
    fireEvent.click(screen.getByRole('button', { name: 'Keep editing' }));
    expect((screen.getByLabelText(/Product name/) as HTMLInputElement).value).toBe('Moong dal');
    fireEvent.click(screen.getAllByRole('button', { name: 'Cancel' }).at(-1)!);
    fireEvent.click(await screen.findByRole('button', { name: 'Close without saving' }));
    expect(closed).toBe(2);
  });

  it('keeps unsaved edits across the stock dialog and saves them with the new count shown', async () => {
    useShop.setState({ shop: KIRANA });
    installBackend({ getProduct: record('get_product', SAVED), saveProduct: record('save_product', SAVED) });
    let stockSaved: ((n: number) => void) | null = null;
    editor(9, { onChangeStock: (_f, done) => (stockSaved = done) });
    const name = await screen.findByDisplayValue('Moong dal');
    fireEvent.change(name, { target: { value: 'Moong dal chilka' } });
    fireEvent.click(screen.getByRole('button', { name: 'Change stock' }));
    act(() => stockSaved!(10));
    expect(screen.getByText('10 Pcs')).toBeTruthy();
    await act(async () => fireEvent.keyDown(window, { key: 's', ctrlKey: true }));
    expect(calls.filter((c) => c.cmd === 'get_product')).toHaveLength(1);
    expect(calls.find((c) => c.cmd === 'save_product')!.args[0]).toMatchObject({ name: 'Moong dal chilka', gstRate: 12 });
  });

  it('offers no change to a user without the inventory right, and no purchase price without the cost right', async () => {
    useShop.setState({ shop: KIRANA });
    useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...OWNER_PERMS, inventory: false, cost: false } } });
    installBackend({ getProduct: record('get_product', { ...SAVED, purchasePricePaise: 0 }) });
    editor(9);
    await screen.findByDisplayValue('Moong dal');
    for (const name of ['Save', 'Remove product', 'Change stock', 'More details']) expect(screen.queryByRole('button', { name })).toBeNull();
    expect(screen.queryByLabelText('Purchase price')).toBeNull();
    expect(screen.getByLabelText('HSN code').matches(':disabled')).toBe(true);
    await act(async () => fireEvent.keyDown(window, { key: 's', ctrlKey: true }));
    expect(calls.map((c) => c.cmd)).toEqual(['get_product']);
  });

  it('keeps Tab inside the drawer', () => {
    useShop.setState({ shop: KIRANA });
    editor(null);
    const drawer = screen.getByRole('dialog');
    const buttons = within(drawer).getAllByRole('button');
    const last = buttons[buttons.length - 1];
    last.focus();
    fireEvent.keyDown(last, { key: 'Tab' });
    expect(document.activeElement).toBe(buttons[0]);
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(last);
  });
});

describe('import review', () => {
  it('reads a numeric HSN back to four digits and shows the GST column, marking a rate off the slabs', async () => {
    useShop.setState({ shop: { name: 'Test', setupDone: true, displayOnStart: false, businessKind: 'kirana', modulesOn: [], modulesOff: [] } });
    installBackend({
      readSheet: record('read_sheet', {
        headers: ['Name', 'Price', 'GST', 'HSN'], rows: [['Moong dal', '120', '12', '713'], ['Sugar', '45', '5', '1701']], totalRows: 2,
      }),
      importProducts: record('import_products', { added: 2, updated: 0, skipped: [] }),
    });
    const { container } = render(<ImportDialog variants={false} onClose={() => {}} onDone={() => {}} />);
    const file = new File(['x'], 'items.xlsx');
    await act(async () => fireEvent.change(container.ownerDocument.querySelector('input[type="file"]')!, { target: { files: [file] } }));
    fireEvent.click(await screen.findByRole('button', { name: 'Check 2 rows' }));
    expect((screen.getByLabelText('HSN code 1') as HTMLInputElement).value).toBe('0713');
    const gst = (n: number) => screen.getByLabelText(`GST ${n}`) as HTMLSelectElement;
    expect([gst(1).value, gst(1).getAttribute('aria-invalid'), gst(2).value, gst(2).getAttribute('aria-invalid')]).toEqual(['12', 'true', '5', 'false']);
    expect(screen.getAllByText('Check rate')).toHaveLength(1);
    fireEvent.change(gst(1), { target: { value: '5' } });
    expect(screen.queryByText('Check rate')).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Import 2 products' })));
    const rows = calls.find((c) => c.cmd === 'import_products')!.args[0] as { hsn: string; gstRate: number }[];
    expect(rows.map((r) => [r.hsn, r.gstRate])).toEqual([['0713', 5], ['1701', 5]]);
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
      { productId: 1, name: 'Shirt', variant: 'S', barcode: '111', copies: 2, pricePaise: 49900, mrpPaise: 0, stock: 2 },
      { productId: 2, name: 'Shirt', variant: 'M', barcode: '', copies: 3, pricePaise: 49900, mrpPaise: 0, stock: 3 },
    ]} />);
    expect(screen.getAllByRole('textbox')).toHaveLength(1);
    fireEvent.change(screen.getByRole('textbox'), { target: { value: '900' } });
    expect((screen.getByRole('textbox') as HTMLInputElement).value).toBe('500');
    expect(screen.getByText('500 labels')).toBeTruthy();
  });
});
