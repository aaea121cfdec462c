import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import { useAuth } from '../core/auth';
import { useLang } from '../core/i18n';
import { useShop } from '../core/shop';
import '../core/groups';
import { setupEn } from './dict';
import { FirstRunWizard } from './FirstRunWizard';

const before = { name: '', setupDone: false, displayOnStart: false, businessKindSet: false };
const brought = {
  name: 'Agarwal Kirana Store', phone: '9811100022', address: '4 Station Road', upiId: '', setupDone: false, displayOnStart: false,
  businessKind: 'kirana', businessKindSet: true, modulesOn: [], modulesOff: [],
};

beforeEach(() => {
  useLang.setState({ lang: 'en', langChosen: true });
  installBackend({ listPrinters: async () => ({ service: true, printers: [] }) } as never);
});
afterEach(() => {
  cleanup();
  useAuth.setState({ restored: false });
});

describe('the wizard after a restore', () => {
  it('takes the shop the cloud brought, read after it opened, and asks only for the UPI id', async () => {
    useAuth.setState({ restored: true });
    useShop.setState({ shop: before });
    const { container } = render(<FirstRunWizard onNavigate={() => {}} />);
    act(() => useShop.setState({ shop: brought }));
    expect(container.querySelector('[data-shop-brought]')?.textContent).toContain('Agarwal Kirana Store');
    expect(container.querySelector('input[name=shop-name]')).toBeNull();
    expect(screen.getByText(setupEn.bizKindFixed)).toBeTruthy();
    const upi = container.querySelector<HTMLInputElement>('input[name=shop-upi]')!;
    expect(document.activeElement).toBe(upi);
    expect(screen.getByRole('button', { name: setupEn.obSaveShop }).hasAttribute('disabled')).toBe(false);
  });

  it('shows the whole form, filled in, on a PC that was not restored', () => {
    useShop.setState({ shop: brought });
    const { container } = render(<FirstRunWizard onNavigate={() => {}} />);
    expect(container.querySelector('[data-shop-brought]')).toBeNull();
    expect(container.querySelector<HTMLInputElement>('input[name=shop-name]')?.value).toBe('Agarwal Kirana Store');
  });
});
