import { describe, expect, it } from 'vitest';
import {
  countTyped, formToSale, formToScheme, newOfferForm, newSaleForm, offerBadge, offerToForm,
  pctTyped, saleState, saleTarget, saleToForm, type Scheme,
} from './offers';
import { dayBoxValue, dayFromBox } from '../core/days';

const at = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms).getTime();

describe('season sale rules', () => {
  const sale = { isActive: true, startsAt: at(2026, 10, 20), endsAt: at(2026, 10, 27, 23, 59, 59, 999) };

  it.each([
    ['switched off, inside its days', { ...sale, isActive: false }, at(2026, 10, 22), 'off'],
    ['a moment before its start', sale, sale.startsAt - 1, 'soon'],
    ['at its first moment', sale, sale.startsAt, 'on'],
    ['at 23:59:59.999 of its last day', sale, sale.endsAt, 'on'],
    ['after midnight of its last day', sale, sale.endsAt + 1, 'over'],
  ] as const)('is %s', (_, rule, now, state) => expect(saleState(rule, now)).toBe(state));

  it('names its category and brand, or nothing for a sale on everything', () => {
    expect(saleTarget({ category: 'Sarees', brand: 'Nalli' })).toBe('Sarees · Nalli');
    expect(saleTarget({ category: '', brand: 'Nalli' })).toBe('Nalli');
    expect(saleTarget({ category: ' ', brand: '' })).toBeNull();
  });

  it.each([
    ['12.5', '12.5'], ['1a2%', '12'], ['12.55', '12.5'], ['-5', '5'], ['१०', ''],
  ])('keeps %j in the percent box as %j', (typed, kept) => expect(pctTyped(typed)).toBe(kept));

  it.each([
    ['12.5', 12.5], ['', 0], ['.', 0], ['1..2', 0], ['0.5', 0.5],
  ])('sends the percent box %j as %d', (pct, sent) => {
    expect(formToSale({ ...newSaleForm(at(2026, 1, 1)), pct }).pct).toBe(sent);
  });

  it('starts a new sale today at 00:00 for seven days, 10% on everything, switched on', () => {
    expect(newSaleForm(at(2026, 6, 20, 15, 42))).toEqual({
      id: null, name: '', pct: '10', category: '', brand: '', isActive: true,
      startsAt: at(2026, 6, 20), endsAt: at(2026, 6, 26, 23, 59, 59, 999),
    });
  });

  it('edits a sale with its percent as text and sends back what it was given', () => {
    const rule = { id: 4, name: 'Diwali Sale', pct: 12.5, category: 'Sarees', brand: '', startsAt: 10, endsAt: 20, isActive: false };
    const form = saleToForm(rule);
    expect(form.pct).toBe('12.5');
    expect(formToSale(form)).toEqual(rule);
  });
});

describe('date boxes', () => {
  it('reads a day as its first or its last moment in local time', () => {
    expect(dayFromBox('2026-03-01')).toBe(at(2026, 3, 1));
    expect(dayFromBox('2026-02-28', true)).toBe(at(2026, 2, 28, 23, 59, 59, 999));
  });

  it('gives no time for a box without a whole date', () => {
    for (const v of ['', '2026-3-1', 'tomorrow']) expect(dayFromBox(v)).toBeNull();
  });

  it('shows the local day of both ends of a period', () => {
    expect(dayBoxValue(at(2026, 1, 5))).toBe('2026-01-05');
    expect(dayBoxValue(at(2026, 12, 31, 23, 59, 59, 999))).toBe('2026-12-31');
  });
});

describe('offer rules', () => {
  const offer = (o: Partial<Scheme>): Scheme => ({
    id: 1, name: 'Buy 2 get 1 free', kind: 'BUY_GET', x: 2, y: 1, pricePaise: 0, productId: 7, category: '',
    startsAt: 100, endsAt: 200, isActive: true, ...o,
  });

  it.each([
    [offer({}), 'Buy 2 + 1 Get free'],
    [offer({ kind: 'MULTI_PRICE', x: 3, pricePaise: 10000 }), '3 = ₹100'],
    [offer({ kind: 'MULTI_PRICE', x: 3, pricePaise: 9950 }), '3 = ₹99.50'],
    [offer({ kind: 'MULTI_PRICE', x: 2, pricePaise: 150000 }), '2 = ₹1,500'],
  ])('badges %j as %j', (s, text) => expect(offerBadge(s, 'Buy', 'Get free')).toBe(text));

  it.each([
    ['12', '12'], ['150', '100'], ['2.5', '25'], ['-3', '3'], ['', ''], ['007', '7'],
  ])('keeps %j in a count box as %j', (typed, kept) => expect(countTyped(typed)).toBe(kept));

  it('starts a new offer as buy 2 get 1 on a product for thirty days from today', () => {
    const f = newOfferForm(at(2026, 6, 10, 9));
    expect(f).toMatchObject({ id: null, kind: 'BUY_GET', x: '2', y: '1', price: '', target: 'product', productId: null, isActive: true });
    expect([f.startsAt, f.endsAt]).toEqual([at(2026, 6, 10), at(2026, 7, 9, 23, 59, 59, 999)]);
  });

  it.each([
    ['a product', offer({ productId: 7, category: '' }), 'product'],
    ['neither', offer({ productId: null, category: '' }), 'product'],
    ['a category', offer({ productId: null, category: 'Dairy' }), 'category'],
  ])('opens an offer on %s with that target', (_, s, target) => expect(offerToForm(s).target).toBe(target));

  it('opens an offer with its price in rupees, empty at 0, and its item named', () => {
    expect(offerToForm(offer({ pricePaise: 0 }), 'Amul Butter')).toMatchObject({ price: '', productText: 'Amul Butter', productId: 7 });
    expect(offerToForm(offer({ kind: 'MULTI_PRICE', pricePaise: 12550 })).price).toBe('125.5');
  });

  it.each([
    ['Rs. 1,250/-', 125000], ['₹ 99.5', 9950], ['INR 10', 1000], ['', 0], ['ten', 0], ['-5', 0], ['0.005', 1],
  ])('sends the price box %j as %d paise', (price, paise) => {
    expect(formToScheme({ ...newOfferForm(0), price }).pricePaise).toBe(paise);
  });

  it('sends only the chosen target: the product, or the typed category', () => {
    const form = { ...offerToForm(offer({ productId: 7 })), category: 'Dairy' };
    expect(formToScheme(form)).toMatchObject({ productId: 7, category: '' });
    expect(formToScheme({ ...form, target: 'category' })).toMatchObject({ productId: null, category: 'Dairy' });
    expect(formToScheme({ ...form, x: '', y: '3' })).toMatchObject({ x: 0, y: 3 });
  });

  it('sends an unchanged offer back as it was', () => {
    const s = offer({ kind: 'MULTI_PRICE', x: 3, y: 0, pricePaise: 10000 });
    expect(formToScheme(offerToForm(s))).toEqual(s);
  });
});
