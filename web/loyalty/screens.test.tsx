import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from '../core/api';
import '../core/groups';
import type { CustomerLoyalty, LoyaltyMember, LoyaltySettings } from '../core/contract';
import { useLang } from '../core/i18n';
import { OWNER_PERMS } from '../core/perms';
import { useSession } from '../core/session';
import { LoyaltyCardDialog } from './card';
import { RedeemDialog } from './counter';
import { LoyaltyScreen } from './LoyaltyScreen';
import { useLoyaltySettings } from './messages';

const settings = {
  enabled: true, rupeesPerPoint: 100, pointValuePaise: 100, minRedeem: 50, maxRedeemPct: 50, welcomePoints: 0, birthdayPoints: 0,
  tiersOn: true, tierWindowDays: 365, autoSend: { welcome: true, earned: true, tier: true, reward: true },
  messages: { welcome: '', earned: '', redeemed: '', tier: '', reward: '', coupon: '', expiry: '', statement: '' },
} as LoyaltySettings;
const silver = { id: 1, name: 'Silver', minSpendPaise: 0, multiplier: 1, perks: '', color: 'silver' };
const member = {
  customerId: 4, name: 'Asha', phone: '9876500011', status: 'in', joinedAt: 0, birthday: '', balance: 900, valuePaise: 90_000,
  spendPaise: 0, tier: silver, nextTier: null, toNextPaise: 0, manualTier: false, expiring: 0, lifetimePoints: 900,
} as unknown as LoyaltyMember;
const card: CustomerLoyalty = { member, history: [], coupons: [], rewards: [] };
const as = (role: string) => useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...OWNER_PERMS, role } } });

let calls: [string, unknown[]][] = [];
beforeEach(() => {
  calls = [];
  useLang.setState({ lang: 'en', langChosen: true });
  useLoyaltySettings.setState({ settings });
  const note = (...a: unknown[]) => (calls.push(['redeem', a]), Promise.resolve({ id: 3, number: 'PTS-3', amountPaise: 50_000, usedPaise: 0 }));
  installBackend({
    loyaltySettings: async () => settings,
    couponList: async () => [],
    loyaltyTiers: async () => [silver],
    loyaltyOffers: async () => [],
    customerLoyalty: async () => card,
    loyaltyOtpInfo: async () => ({ required: true, whatsapp: true, api: false, apiMissingSetup: false }),
    loyaltyOtpSend: async (...a: unknown[]) => {
      calls.push(['send', a]);
      return { challengeId: 'c1', expiresAt: 0, phone: '98XXXXXX11', ways: [{ way: 'whatsapp', ok: true, detail: '' }] };
    },
    redeemPointsOtp: note as never,
    redeemPoints: note as never,
  });
});
afterEach(() => {
  cleanup();
  useSession.setState({ info: null });
  vi.useRealTimers();
});

describe('who may change the programme', () => {
  it.each([
    ['owner', true, true],
    ['manager', false, true],
    ['cashier', false, false],
  ])('role %s: settings tab %s, adds coupons %s', async (role, settingsTab, adds) => {
    as(role);
    await act(async () => { render(<LoyaltyScreen />); });
    expect(screen.queryByRole('tab', { name: 'Settings' }) !== null).toBe(settingsTab);
    expect(screen.queryByRole('button', { name: 'New coupon' }) !== null).toBe(adds);
  });

  it('shows a cashier neither the tier by hand nor the points button on the card', async () => {
    as('cashier');
    await act(async () => { render(<LoyaltyCardDialog customerId={4} onClose={() => {}} />); });
    expect(screen.getByText('Points history')).toBeTruthy();
    expect(screen.queryByText('Tier by hand')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Add / take points' })).toBeNull();
  });
});

describe('the redeem dialog', () => {
  it('sends the code on Enter, waits 30 s to send again, and redeems with the payable', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await act(async () => { render(<RedeemDialog card={card} billPaise={100_000} onNote={() => {}} onClose={() => {}} onDone={() => {}} />); });
    const box = screen.getByLabelText('Points to use') as HTMLInputElement;
    expect(box.value).toBe('500');
    await act(async () => { fireEvent.keyDown(box, { key: 'Enter' }); });
    expect(calls).toEqual([['send', [4, 500, 100_000]]]);
    expect(screen.getByRole('button', { name: /Send again in 30s/ }).hasAttribute('disabled')).toBe(true);
    const code = screen.getByLabelText('Code the customer received');
    fireEvent.change(code, { target: { value: '12345' } });
    expect(screen.getByRole('button', { name: 'Check code and use ₹500' }).hasAttribute('disabled')).toBe(true);
    await act(async () => { vi.advanceTimersByTime(31_000); });
    expect(screen.getByRole('button', { name: 'Send again' }).hasAttribute('disabled')).toBe(false);
    fireEvent.change(code, { target: { value: '123456' } });
    await act(async () => { fireEvent.keyDown(code, { key: 'Enter' }); });
    expect(calls[1]).toEqual(['redeem', [4, 500, 100_000, 'c1', '123456']]);
  });
});
