import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import '../core/groups';
import { useLang } from '../core/i18n';
import { useSession } from '../core/session';
import { useShop } from '../core/shop';
import { ShopDetailsPage } from './ShopPages';
import { UsersPage } from './UsersPage';

const sent: unknown[] = [];
const shop = { name: 'Sharma Store', setupDone: true, displayOnStart: false, gstEnabled: true, gstin: '27AAPFU0939F1ZV', gstDefaultRate: 28 };

beforeEach(() => {
  sent.length = 0;
  useLang.setState({ lang: 'en', langChosen: true });
  useSession.setState({ info: null });
  useShop.setState({ shop: shop as never });
});
afterEach(cleanup);

/** A core that keeps each shop form sent. */
const shopBackend = () => installBackend({
  updateShop: async (form) => {
    sent.push(form);
    return shop as never;
  },
  shop: async () => shop as never,
  shopLogo: async () => '',
});

describe('the usual GST rate', () => {
  it("offers today's slabs, keeps an older shop's 28 % in view, and saves 40 %", async () => {
    shopBackend();
    render(<ShopDetailsPage />);
    const rates = within(screen.getByRole('radiogroup', { name: 'Usual GST rate' }));
    expect(rates.getAllByRole('radio').map((r) => r.textContent)).toEqual(['0%', '3%', '5%', '18%', '28%', '40%']);
    expect(rates.getByRole('radio', { checked: true }).textContent).toBe('28%');
    fireEvent.click(rates.getByRole('radio', { name: '40%' }));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(sent).toMatchObject([{ gstDefaultRate: 40 }]);
  });
});

describe('the usual GST rate of a GST shop that holds 0 %', () => {
  it('is asked: nothing is chosen and Save waits for a choice', async () => {
    useShop.setState({ shop: { ...shop, gstDefaultRate: 0 } as never });
    shopBackend();
    render(<ShopDetailsPage />);
    const rates = within(screen.getByRole('radiogroup', { name: 'Usual GST rate' }));
    expect(rates.queryByRole('radio', { checked: true })).toBeNull();
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.click(rates.getByRole('radio', { name: '0%' }));
    await act(async () => fireEvent.click(save));
    expect(sent).toMatchObject([{ gstDefaultRate: 0 }]);
  });
});

describe('the staff form', () => {
  it('saves on Enter in a field once the name and a PIN are in, and not before', async () => {
    installBackend({
      listUsers: async () => [],
      userPresets: async () => [],
      saveUser: async (form) => {
        sent.push(form);
        return null as never;
      },
      sessionInfo: async () => null as never,
    });
    const { container } = render(<UsersPage />);
    fireEvent.click(await screen.findByRole('button', { name: /owner/i }));
    const pin = container.querySelector('input[name=user-pin]') as HTMLInputElement;
    fireEvent.change(container.querySelector('input[name=user-name]')!, { target: { value: 'Asha' } });
    fireEvent.change(pin, { target: { value: '12' } });
    await act(async () => fireEvent.keyDown(pin, { key: 'Enter' }));
    expect(sent).toEqual([]);
    fireEvent.change(pin, { target: { value: '1234' } });
    await act(async () => fireEvent.keyDown(pin, { key: 'Enter' }));
    expect(sent).toMatchObject([{ user: { name: 'Asha' }, pin: '1234' }]);
  });
});
