// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import { gstinWrong, initialPage, logoSize, pageShown, rupeesToPaise, salesmanCodeTyped } from './rules';
import { formatIndianMobile, planSave, staffErrorKey, syncStaffIfLinked, type CloudStaff, type UserDraft } from './users';
import { OWNER_PERMS } from '../core/perms';

describe('settings rules', () => {
  it('fits a logo inside 384 × 200 without enlarging it', () => {
    expect(logoSize(1000, 400)).toEqual({ width: 384, height: 154 });
    expect(logoSize(100, 50)).toEqual({ width: 100, height: 50 });
    expect(logoSize(5000, 1)).toEqual({ width: 384, height: 1 });
  });

  it.each([
    ['1500.5', 150050], ['1,500.50', 150050], ['', 0], ['abc', 0], ['₹ 2,000', 200000],
  ])('reads the daily target %s as %d paise', (typed, paise) => expect(rupeesToPaise(typed)).toBe(paise));

  it('restores a known page, and shows the type page for a hidden one', () => {
    expect(initialPage(['shop', 'scale'], 'scale')).toBe('scale');
    expect(initialPage(['shop'], 'gone')).toBe('shop');
    expect(initialPage(['shop', 'loyalty'], 'loyalty-points')).toBe('loyalty');
    expect(pageShown('scale', ['shop', 'type'])).toBe('type');
  });

  it('marks a wrong GSTIN only when GST is on', () => {
    expect(gstinWrong('REGULAR', '22AAAAA000')).toBe(true);
    expect(gstinWrong('', '22AAAAA000')).toBe(false);
    expect(gstinWrong('REGULAR', '')).toBe(false);
  });

  it('cleans a salesman code', () => expect(salesmanCodeTyped('ab-12')).toBe('AB12'));
});

describe('saving a counter user', () => {
  const cashier = { ...OWNER_PERMS, role: 'cashier' };
  const draft: UserDraft = { user: null, name: 'Ravi', perms: cashier, isActive: true, pin: '1234', number: '', password: '' };
  const staff: CloudStaff[] = [{ phone: '+919812345678', name: 'Ravi', status: 'active', perms: {}, hasPassword: true }];

  it('saves a user of this PC only with save_user', () => {
    expect(planSave(draft, [], true)).toEqual({
      command: 'save_user',
      form: { user: { id: null, name: 'Ravi', perms: cashier, isActive: true, staffPhone: '' }, pin: '1234' },
    });
  });

  it('sends a staff member through staff_save with the cloud number', () => {
    const plan = planSave({ ...draft, number: '+919812345678' }, staff, true);
    expect(plan).toMatchObject({ command: 'staff_save', form: { user: { staffPhone: '+919812345678' }, pin: '1234', password: null } });
    expect(planSave({ ...draft, number: '98123 45679', password: 'secret1' }, staff, true))
      .toMatchObject({ command: 'staff_save', form: { user: { staffPhone: '+919812345679' }, password: 'secret1' } });
  });

  it('refuses by itself a bad number, a short password for a new staff member and no network', () => {
    expect(planSave({ ...draft, number: '12' }, [], true)).toEqual({ error: 'staff:bad_phone' });
    expect(planSave({ ...draft, number: '9812345679', password: 'abc' }, [], true)).toEqual({ error: 'staff:password' });
    expect(planSave({ ...draft, number: '+919812345678' }, staff, false)).toEqual({ error: 'staff:network' });
  });

  it('saves the owner on this PC whatever number is typed', () => {
    const owner = { id: 1, name: 'Owner', perms: OWNER_PERMS, isActive: true, staffPhone: '' };
    expect(planSave({ ...draft, user: owner, number: '9812345678' }, [], true)).toMatchObject({ command: 'save_user', form: { pin: '1234' } });
  });

  it('shows staff codes through the dictionary', () => {
    const known = (k: string) => k === 'staffErr_login';
    expect(staffErrorKey('staff:login', known)).toBe('staffErr_login');
    expect(staffErrorKey('staff:http_500', known)).toBe('staffErrOther');
    expect(staffErrorKey('wrong PIN', known)).toBe(null);
  });
});

describe('the staff from the cloud', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['+919876543210', '98765 43210'],
    ['9876543210', '9876543210'],
    ['+91987654321', '+91987654321'],
    ['+9198765432101', '+9198765432101'],
    ['+447911123456', '+447911123456'],
  ])('shows %s as %s', (phone, shown) => expect(formatIndianMobile(phone)).toBe(shown));

  it('follows the cloud list only on a PC with a staff member among its users', async () => {
    const synced: unknown[] = [];
    let users = [{ id: 1, name: 'Owner', perms: OWNER_PERMS, isActive: true, staffPhone: '' }];
    installBackend({ listUsers: async () => users, staffSync: async (staff) => (synced.push(staff), true) });
    expect(await syncStaffIfLinked('u1')).toBe(false);
    expect(synced).toEqual([]);
    users = [...users, { ...users[0], id: 2, staffPhone: '+919812345678' }];
    expect(await syncStaffIfLinked('u1')).toBe(true);
    expect(synced).toEqual([[]]);
  });
});
