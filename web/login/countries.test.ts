import { describe, expect, it } from 'vitest';
import { parsePhone } from '../core/phone';
import { countryList, FIRST_COUNTRIES, searchCountries, storedNumber } from './countries';
import { supportMessage } from './support';

describe('country picker', () => {
  it('lists the sixteen first, then the rest by English name', () => {
    const { first, rest } = countryList();
    expect(first).toEqual(FIRST_COUNTRIES);
    expect(rest).not.toContain('IN');
    expect(rest.indexOf('AF')).toBeLessThan(rest.indexOf('ZW'));
  });

  it('matches names, calling codes and codes', () => {
    expect(searchCountries('+977')).toEqual(['NP']);
    expect(searchCountries('nep')).toContain('NP');
    expect(searchCountries('in')[0]).toBe('IN');
    expect(searchCountries('zzzz')).toEqual([]);
  });

  it('a number typed with +977 belongs to Nepal while India is chosen', () => {
    expect(parsePhone('+977 9841234567', 'IN')?.iso).toBe('NP');
  });
});

describe('storedNumber', () => {
  it.each([
    ['919876543210', '+91 98765 43210', '9876543210'],
    ['9876543210', '+91 98765 43210', '9876543210'],
    ['+447400123456', '+447400123456', '+447400123456'],
    ['447400123456', '+447400123456', '+447400123456'],
  ])('%s shows as %s', (stored, shown, national) => {
    expect(storedNumber(stored)).toMatchObject({ shown, national });
  });

  it('gives nothing without digits', () => {
    expect(storedNumber('')).toBeNull();
    expect(storedNumber('+')).toBeNull();
  });
});

describe('supportMessage', () => {
  it('leaves one empty line before the closing without number or message', () => {
    expect(supportMessage('en', 'login', '', '')).toBe(
      'Hello Tavrelon Support,\n\nI am facing a problem logging in to the Tavrelon desktop app.\n\nPlease help me. Thank you.',
    );
  });

  it('carries the number and the quoted message in Hindi', () => {
    expect(supportMessage('hi', 'signup', '+919876543210', 'गलत कोड').split('\n')).toEqual([
      'नमस्ते Tavrelon सपोर्ट,', '', 'मुझे Tavrelon कंप्यूटर ऐप में नया खाता बनाने में दिक्कत आ रही है।',
      'मेरा मोबाइल नंबर: +919876543210', 'स्क्रीन पर दिख रहा है: "गलत कोड"', '', 'कृपया मदद करें। धन्यवाद।',
    ]);
  });
});
