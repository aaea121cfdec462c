import { describe, expect, it } from 'vitest';
import './group';
import type { CustomerLoyalty, LoyaltyMember, LoyaltySettings, SavedBill } from '../core/contract';
import { parseWholeNumber } from '../catalog/values';
import { afterSaleMessages, fillTemplate, summaryLine, usablePoints } from './messages';
import { boldRuns, pointValueFrom, storedWording } from './SettingsForm';
import { birthdayText } from './card';
import { couponState } from './LoyaltyScreen';
import { codePrefix, newTier, toggleDay, typedCode } from './editors';
import { loyaltyEn } from './dict';

describe('fillTemplate', () => {
  it('drops a line whose value is empty without leaving two blank lines, keeps 0 and unknown words', () => {
    const text = '\n\nDear {name},\n\n📈 Spend {gap} more to reach *{next}*.\n\n⭐ Balance: *{balance}*\n\n\n\nSee {foo}  \r\n\n';
    expect(fillTemplate(text, { name: 'Asha', gap: '', next: null, balance: 0 })).toBe('Dear Asha,\n\n⭐ Balance: *0*\n\nSee {foo}');
  });
  it('fills every occurrence of a word', () => {
    expect(fillTemplate('{shop} and Team {shop}', { shop: 'Sona' })).toBe('Sona and Team Sona');
  });
});

describe('summaryLine', () => {
  it('writes a missing value as empty and drops no line', () => {
    expect(summaryLine('reward', { code: 'RW1', title: 'Tea' })).toBe('Your coupon code RW1 for Tea is valid till .');
  });
});

describe('the settings form readers', () => {
  it.each([
    ['0.5', 50], ['0', 1], ['', 1], ['1.25', 125], ['abc', 1],
  ])('"1 point is worth ₹" %s saves %i paise', (typed, paise) => expect(pointValueFrom(typed)).toBe(paise));

  it.each([
    ['1,000', 1000], ['1,00,000', 100000], ['-5', -5], [' 42 ', 42], ['12.5', null], ['5-6', null], ['1e3', null], ['', null],
  ])('whole number %j reads %j', (typed, n) => expect(parseWholeNumber(typed)).toBe(n));

  it('stores a text equal to the standard one as empty', () => {
    expect(storedWording(`  ${loyaltyEn.lmsg_earned}\n`, 'earned')).toBe('');
    expect(storedWording('Hi {name}', 'earned')).toBe('Hi {name}');
  });

  it('draws *runs* longer than two characters in bold', () => {
    expect(boldRuns('a *b* c *\nd* e')).toEqual([
      { text: 'a ', bold: false }, { text: 'b', bold: true }, { text: ' c *\nd* e', bold: false },
    ]);
  });
});

describe('usablePoints', () => {
  const s = { maxRedeemPct: 50, pointValuePaise: 50, minRedeem: 100 };
  it.each([
    [3000, 100_000, 1000], [3000, 4_000, 0], [900, 100_000, 900], [-20, 100_000, 0], [3000, 0, 3000],
  ])('balance %i on a bill of %i paise allows %i', (balance, bill, n) => expect(usablePoints(s, balance, bill)).toBe(n));
  it('stops at the minimum', () => expect(usablePoints({ maxRedeemPct: 50, pointValuePaise: 100, minRedeem: 50 }, 40, 100_000)).toBe(0));
});

describe('screen rules', () => {
  const coupon = { active: true, startsAt: 0, endsAt: 0, maxUses: 0, used: 0 } as Parameters<typeof couponState>[0];
  it('tells a coupon\'s state, off first, then expired', () => {
    expect(couponState({ ...coupon, active: false, endsAt: 1, startsAt: 9e12, maxUses: 1, used: 1 }, 5e12)).toBe('couponOffState');
    expect(couponState({ ...coupon, endsAt: 1, maxUses: 1, used: 1 }, 5e12)).toBe('couponExpired');
    expect(couponState({ ...coupon, startsAt: 9e12 }, 5e12)).toBe('couponUpcoming');
    expect(couponState({ ...coupon, maxUses: 2, used: 2 }, 5e12)).toBe('couponUsedUp');
    expect(couponState(coupon, 5e12)).toBe('couponLive');
  });
  it('makes code prefixes and cleans typed codes', () => {
    expect(codePrefix('Diwali offer: 10% off', false)).toBe('Diwal');
    expect(codePrefix('2025', false)).toBe('SAVE');
    expect(codePrefix('Anything', true)).toBe('RW');
    expect(typedCode('diwali 10%')).toBe('DIWALI10');
    expect(typedCode('A'.repeat(25))).toHaveLength(20);
  });
  it('keeps an offer\'s days as a mask where every day is 0', () => {
    expect(toggleDay(0, 0)).toBe(126);
    expect(toggleDay(126, 0)).toBe(0);
    expect(toggleDay(1, 0)).toBe(0);
  });
  it('starts a new tier ₹25,000 above the last at ×1.5 in diamond', () => {
    const t = (minSpendPaise: number) => ({ id: minSpendPaise, name: 'x', minSpendPaise, multiplier: 1, perks: '', color: 'silver' });
    expect(newTier([t(0), t(1_500_000), t(4_000_000)])).toMatchObject({ minSpendPaise: 6_500_000, multiplier: 1.5, color: 'diamond' });
  });
  it('sends a birthday month alone as day 1, and no month as empty', () => {
    expect(birthdayText(3, 0)).toBe('3-1');
    expect(birthdayText(3, 14)).toBe('3-14');
    expect(birthdayText(0, 14)).toBe('');
  });
});

describe('afterSaleMessages', () => {
  const settings = {
    enabled: true, rupeesPerPoint: 100, pointValuePaise: 100, welcomePoints: 50, tiersOn: true,
    autoSend: { welcome: true, earned: true, tier: true, reward: true },
    messages: { welcome: '', earned: '', redeemed: '', tier: '', reward: '', coupon: '', expiry: '', statement: '' },
  } as LoyaltySettings;
  const gold = { id: 2, name: 'Gold', minSpendPaise: 1_500_000, multiplier: 1.25, perks: '', color: 'gold' };
  const member = {
    customerId: 4, name: 'Asha', phone: '9876500011', status: 'in', balance: 70, valuePaise: 7000, tier: gold, nextTier: null,
    toNextPaise: 0, manualTier: false, expiring: 0, lifetimePoints: 70, spendPaise: 1_600_000,
  } as unknown as LoyaltyMember;
  const bill = (over: Partial<SavedBill> = {}) => ({
    id: 9, label: 'D1-9', timestamp: 1_000_000, totalPaise: 200_000, creditPaise: 0,
    customer: { id: 4 }, extra: { pointsEarned: 20, pointsBalance: 70 }, ...over,
  }) as unknown as SavedBill;
  const card = (history: Partial<CustomerLoyalty['history'][number]>[]) =>
    ({ member, history, coupons: [], rewards: [] }) as unknown as CustomerLoyalty;
  const keys = (b: SavedBill, c: CustomerLoyalty, autoBills = false) =>
    afterSaleMessages(b, settings, { name: 'Sona' }, c, { autoBills, mode: 'linked' }).map((m) => m.dedupeKey);

  it('queues welcome and earned for an enrolling bill, only welcome while bills go by themselves', () => {
    const c = card([{ kind: 'welcome', at: 999_000, billId: null, spendPaise: 0 }]);
    expect(keys(bill(), c)).toEqual(['loyalty:welcome:4', 'loyalty:earned:9']);
    expect(keys(bill(), c, true)).toEqual(['loyalty:welcome:4']);
  });

  it('sends the tier message on the spend the core counted for this bill', () => {
    expect(keys(bill(), card([{ kind: 'earned', billId: 9, spendPaise: 200_000, at: 1_000_000 }]))).toContain('loyalty:tier:4:2');
    // Udhaar that earns nothing counted no spend: the member was Gold before this bill.
    expect(keys(bill({ extra: { pointsEarned: 0, pointsBalance: 70 } } as Partial<SavedBill>), card([]))).toEqual([]);
    expect(keys(bill(), card([{ kind: 'earned', billId: 9, spendPaise: 50_000, at: 1_000_000 }]))).not.toContain('loyalty:tier:4:2');
  });
});
