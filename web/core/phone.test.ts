import { describe, expect, it } from 'vitest';
import { isMobile, isStaffAccount, parsePhone, phoneDigits, signInEmail, signInErrorKind, signInPassword, typedMobile } from './phone';
import { SHORT_PASSWORD_SUFFIX, SIGN_IN_DOMAIN } from './cloud/config';

describe('parsePhone', () => {
  it.each(['98765 43210', '098765 43210', '+91 98765 43210', '0091 98765 43210', '919876543210'])(
    '%s is 919876543210 in IN', (text) => {
      expect(parsePhone(text)).toMatchObject({ full: '919876543210', iso: 'IN' });
    });

  it('gives the national form without a leading zero', () => {
    expect(parsePhone('98765 43210')?.national).toBe('98765 43210');
  });

  it.each(['', '   ', '98765', '123456789012345678', 'abc'])('rejects %j', (text) => {
    expect(parsePhone(text)).toBeNull();
  });

  it('keeps the region of a foreign number typed with its code', () => {
    expect(parsePhone('+971 50 123 4567')).toMatchObject({ full: '971501234567', iso: 'AE' });
    expect(phoneDigits('+44 7400 123456')).toBe('447400123456');
  });
});

describe('a ten-digit phone field', () => {
  it.each([
    ['+91 98220 12314', '9822012314', true],
    ['91 9822012314', '9822012314', true],
    ['09822012314', '9822012314', true],
    ['98220-12314', '9822012314', true],
    ['9198220123', '9198220123', true], // ten digits are a number of their own
    ['+91 98220 123145', '9198220123145', false], // one digit too many: kept whole, never cut
    ['98220123145', '98220123145', false],
    ['0091 98220 12314', '00919822012314', false],
    ['+1 415 555 0100', '14155550100', false],
    ['5822012314', '5822012314', false],
    ['98abc765', '98765', false],
    ['', '', false],
  ])('%j reads %j (a mobile number: %s)', (typed, shown, mobile) => {
    expect(typedMobile(typed)).toBe(shown);
    expect(isMobile(typedMobile(typed))).toBe(mobile);
  });

  it('keeps a number typed key by key with its country code until the last digit makes it whole', () => {
    let value = '';
    for (const key of '+91 98220 12314') value = typedMobile(value + key);
    expect(value).toBe('9822012314');
  });
});

describe('sign-in helpers', () => {
  it('builds the login id and pads short passwords with the configured suffix', () => {
    expect(signInEmail('919876543210')).toBe(`919876543210@${SIGN_IN_DOMAIN}`);
    expect(SHORT_PASSWORD_SUFFIX).toMatch(/^#[A-Za-z]{8}$/);
    expect(signInPassword('12345')).toBe(`12345${SHORT_PASSWORD_SUFFIX}`);
    expect(signInPassword('123456')).toBe('123456');
  });

  it.each([
    ['auth/invalid-credential', 'wrong'], ['auth/wrong-password', 'wrong'], ['auth/user-not-found', 'wrong'],
    ['auth/invalid-email', 'wrong'], ['auth/invalid-login-credentials', 'wrong'], ['auth/too-many-requests', 'too_many'],
    ['auth/network-request-failed', 'offline'], ['auth/internal-error', 'offline'], ['auth/user-disabled', 'disabled'],
    ['auth/quota-exceeded', 'other'], [undefined, 'other'],
  ])('error %s is %s', (code, kind) => expect(signInErrorKind(code)).toBe(kind));

  it.each([
    [null, false], [{}, false], [{ role: 'owner', shop: 'u1' }, false], [{ role: 'cashier' }, true],
    [{ shop: 'other-owner' }, true], [{ shop: 42, role: 7 }, false],
  ])('claims %j make a staff account: %s', (claims, staff) => expect(isStaffAccount('u1', claims)).toBe(staff));
});
