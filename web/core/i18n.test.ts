// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { groupFiles } from './groups';
import { dictionary, translate } from './i18n';
import { registerGroup } from './registry';

const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z_][A-Za-z0-9_]*)\}/g)].map((m) => m[1]).sort();

/** Registers a one-key group, as a screen group adds its texts. */
let extra = 0;
function addTexts(en: Record<string, string>, hi: Record<string, string> = {}) {
  extra += 1;
  registerGroup({ id: `texts-${extra}`, texts: { en, hi } });
}

describe('dictionary', () => {
  const { en, hi, repeated } = dictionary();

  it('takes the texts of every group', () => {
    expect(groupFiles.length).toBeGreaterThanOrEqual(4);
    expect(en.loginTitle).toBe('Log in to your shop');
    expect(hi.restoreTitle).toBe('आपकी दुकान तैयार हो रही है');
  });

  it('holds each key once, the same keys and placeholder names in both languages', () => {
    expect(repeated).toEqual([]);
    expect(Object.keys(hi).sort()).toEqual(Object.keys(en).sort());
    for (const key of Object.keys(en)) expect([key, placeholders(hi[key])]).toEqual([key, placeholders(en[key])]);
  });

  it('gives each singular form a plural beside it, and speaks of this Linux computer, not another system', () => {
    for (const key of Object.keys(en).filter((k) => k.endsWith('_one'))) expect(en).toHaveProperty(key.slice(0, -4));
    for (const text of [...Object.values(en), ...Object.values(hi)]) expect(text).not.toMatch(/Windows|Microsoft/);
  });

  it('counts one of anything in the singular', () => {
    const counted = Object.keys(en).filter((k) => !k.endsWith('_one') && /\{n\} \w+s\b/.test(en[k]));
    expect(counted.length).toBeGreaterThan(0);
    const plural = counted.filter((key) => /\b1 (bills|items|lines|visits|products)\b/.test(translate('en', key, { n: 1 })));
    expect(plural).toEqual([]);
  });

  it('uses braces only for placeholders', () => {
    for (const text of [...Object.values(en), ...Object.values(hi)]) {
      expect(text.replace(/\{[A-Za-z_][A-Za-z0-9_]*\}/g, '')).not.toMatch(/[{}]/);
    }
  });
});

describe('translate', () => {
  it('takes the singular form for a count of one, as a number or as text', () => {
    expect(translate('en', 'productsCount', { n: 1 })).toBe('1 product');
    expect(translate('en', 'productsCount', { n: '1' })).toBe('1 product');
    expect(translate('en', 'productsCount', { n: 2 })).toBe('2 products');
    expect(translate('en', 'productsCount', { n: 0 })).toBe('0 products');
    expect(translate('hi', 'importRowsFound', { n: 1 })).toBe('1 लाइन मिली');
  });

  it('fills placeholders in both languages', () => {
    expect(translate('en', 'lowStockOne', { name: 'Tea 250g', n: 2 })).toBe('Low stock: Tea 250g (2 left)');
    expect(translate('hi', 'lowStockOne', { name: 'Tea 250g', n: 2 })).toBe('कम स्टॉक: Tea 250g (2 बचा)');
  });

  it('fills only the first occurrence, in the order given, inserting values unchanged', () => {
    expect(translate('en', 'chainBroken', { n: '$& {x}' })).toContain('(from bill $& {x})');
    expect(translate('en', 'nightTitle', { amount: '{n}', n: 4 })).toBe("Today's sale: 4");
    expect(translate('en', 'nightBody', { avg: '₹5' })).toBe('{n} bills · avg ₹5');
    expect(translate('en', 'nightBody', { shop: 'x', n: 3, avg: '₹5' })).toBe('3 bills · avg ₹5');
  });

  it('fills the first of several equal placeholders', () => {
    addTexts({ tplTest: 'Hi {shop}, {shop} and {shop}' });
    expect(translate('en', 'tplTest', { shop: 'Ravi Store' })).toBe('Hi Ravi Store, {shop} and {shop}');
  });

  it('falls back to English, then to the empty text', () => {
    addTexts({ onlyEnglish: 'Only here' });
    expect(translate('hi', 'onlyEnglish')).toBe('Only here');
    expect(translate('fr', 'navBilling')).toBe('Billing');
    expect(translate('en', 'waLink_bogus', { me: 'x' })).toBe('');
  });

  it('notes a key that a group gives again', () => {
    addTexts({ navBilling: 'Sell' }, { navBilling: 'बेचो' });
    expect(dictionary().repeated).toEqual(['texts-3: en.navBilling', 'texts-3: hi.navBilling']);
  });

  it('keeps the leading space of the appended comparison texts', () => {
    const { en, hi } = dictionary();
    expect(en.nightUp.startsWith(' ')).toBe(true);
    expect(hi.nightDown.startsWith(' ')).toBe(true);
  });
});

describe('useLang storage', () => {
  beforeEach(() => {
    localStorage.clear();
    vi.resetModules();
  });

  it.each([
    [null, 'en', false],
    ['not json', 'en', false],
    ['[1,2]', 'en', false],
    ['{"lang":"hi"}', 'hi', false],
    ['{"lang":"hi","langChosen":true}', 'hi', true],
  ])('stored %s gives %s, chosen %s', async (stored, lang, chosen) => {
    if (stored !== null) localStorage.setItem('tv.settings', stored);
    const { useLang } = await import('./i18n');
    expect(useLang.getState()).toMatchObject({ lang, langChosen: chosen });
  });

  it('writes the whole entry on setLang and reads it back on the next load', async () => {
    const first = await import('./i18n');
    first.useLang.getState().setLang('hi');
    expect(JSON.parse(localStorage.getItem('tv.settings')!)).toEqual({ lang: 'hi', langChosen: true });
    vi.resetModules();
    const second = await import('./i18n');
    expect(second.useLang.getState()).toMatchObject({ lang: 'hi', langChosen: true });
  });
});
