import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from '../core/api';
import '../core/groups';
import { useLang } from '../core/i18n';
import { useShop } from '../core/shop';
import { cartStore } from '../billing/cart';
import { bill } from '../printing/fixtures';
import { BillDetail } from './BillDetail';
import { billsEn } from './dict';
import { useBills } from './store';

const saved = bill({ id: 7, label: '7' });
const deleted: number[] = [];
const reasons: string[] = [];
const products: number[] = [];

beforeEach(() => {
  deleted.length = 0;
  reasons.length = 0;
  products.length = 0;
  useLang.setState({ lang: 'en', langChosen: true });
  useShop.setState({ shop: { name: 'Test', setupDone: true, displayOnStart: false } });
  installBackend({
    deleteBill: async (id, reason) => {
      deleted.push(id as number);
      reasons.push(reason as string);
      return null;
    },
    getProduct: async (id) => {
      products.push(id as number);
      if (id === 2) throw { code: 'not_found', message: 'not found' };
      return { unit: 'Kg', gstRate: 5, mrpPaise: 60000, loose: false, barcode: '890', category: 'Rice' } as never;
    },
  });
  useBills.setState({ open: saved, editReason: null, versions: [], historyOpen: false, reloads: 0 });
  cartStore.getState().clear();
});
afterEach(cleanup);

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('the open bill', () => {
  it('shows the edit check\'s reason and offers neither change nor delete', () => {
    useBills.setState({ editReason: 'goods of this bill were returned; it can\'t be changed' });
    render(<BillDetail bill={saved} onNavigate={() => {}} />);
    screen.getByText('Goods of this bill were returned; it can\'t be changed');
    expect([button(billsEn.editBill).disabled, button(billsEn.deleteBill).disabled]).toEqual([true, true]);
  });

  it('asks before replacing a cart with lines; Cancel leaves both as they were', async () => {
    cartStore.getState().addProduct({ id: 0, name: 'Loose sugar', variant: '', category: '',
      barcode: '', pricePaise: 4500, mrpPaise: 0, gstRate: null, unit: 'Kg', loose: true, stock: 0, trackStock: false, discount: 0, scanQty: null,
      discountType: 'PERCENTAGE', favourite: false, styleId: null, size: '', color: '', brand: '', sale: '' });
    const go = vi.fn();
    render(<BillDetail bill={saved} onNavigate={go} />);
    fireEvent.click(button(billsEn.editBill));
    screen.getByRole('alertdialog', { name: billsEn.editReplacesCart });
    fireEvent.click(button('Cancel'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(cartStore.getState().items.map((l) => l.product.name)).toEqual(['Loose sugar']);
    expect(go).not.toHaveBeenCalled();

    fireEvent.click(button(billsEn.editBill));
    const ask = screen.getByRole('alertdialog');
    await act(async () => fireEvent.click(ask.querySelectorAll('button')[1]));
    expect(go).toHaveBeenCalledWith('billing');
    const c = cartStore.getState();
    expect(c.editing).toEqual({ id: 7, label: '7', paidPaise: 86000 });
    // The first line takes its product's facts; the second, whose product is gone, keeps the saved line's.
    expect(c.items.map((l) => [l.key, l.product.unit, l.product.gstRate, l.qty])).toEqual([['e7_0', 'Kg', 5, 1], ['e7_1', 'Pcs', null, 2]]);
    expect(products).toEqual([1, 2]);
  });

  it('goes straight to the counter with an empty cart', async () => {
    const go = vi.fn();
    render(<BillDetail bill={saved} onNavigate={go} />);
    await act(async () => fireEvent.click(button(billsEn.editBill)));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(go).toHaveBeenCalledWith('billing');
  });

  it('deletes after the question with the reason typed, closes the bill and reloads', async () => {
    render(<BillDetail bill={saved} onNavigate={() => {}} />);
    fireEvent.click(button(billsEn.deleteBill));
    const ask = screen.getByRole('alertdialog', { name: 'Delete bill #7? Its goods go back into stock.' });
    const reason = screen.getByLabelText(billsEn.deleteReason);
    expect(document.activeElement).toBe(reason);
    fireEvent.change(reason, { target: { value: '  billed twice ' } });
    await act(async () => fireEvent.click(ask.querySelectorAll('button')[1]));
    expect(deleted).toEqual([7]);
    expect(reasons).toEqual(['billed twice']);
    expect([useBills.getState().open, useBills.getState().reloads]).toEqual([null, 1]);
    useBills.getState().leave();
  });
});
