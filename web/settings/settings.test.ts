import { describe, expect, it } from 'vitest';
import { gstinWrong, initialPage, logoSize, pageShown, rupeesToPaise, salesmanCodeTyped } from './rules';
import { planSave, staffErrorKey, type CloudStaff, type UserDraft } from './users';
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
