import { describe, expect, it } from 'vitest';
import cases from '../../tests/data/cart-cases.json';
import {
  billLabel, cloudIdFor, computeBillTotals, formatAmount, formatMoney, formatPercent, formatQty, gstinCheckChar,
  gstinStateCode, isInterState, isValidGstin, lineGross, lineTotal, roundOffFor, spreadByLargestRemainder, toPaise,
  type BillTotalsInput, type CartLineInput, changeDue, gstRateChoices,
} from './money';

describe('shared cart cases', () => {
  it.each(cases.lines.map((c) => [c.name, c] as const))('line: %s', (_name, c) => {
    expect(lineGross(c.line as CartLineInput)).toBe(c.grossPaise);
    expect(lineTotal(c.line as CartLineInput)).toBe(c.totalPaise);
  });

  it('prices every loose weight of the table exactly, with no line discount', () => {
    const wrong = cases.loose.filter((c) => {
      const line = { pricePaise: c.pricePaise, qty: c.qty, discount: 0, discountType: 'FIXED', gstRate: null };
      return lineGross(line) !== c.totalPaise || lineTotal(line) !== c.totalPaise;
    });
    expect(wrong).toEqual([]);
  });

  it.each(cases.spread.map((c) => [JSON.stringify(c.weights), c.total, c.shares] as const))(
    'spread %s over %i', (weights, total, shares) => {
      expect(spreadByLargestRemainder(JSON.parse(weights), total)).toEqual(shares);
    });

  it.each(cases.roundOff.map((c) => [c.totalPaise, c.roundOffPaise] as const))('round-off of %i is %i', (total, r) => {
    expect(roundOffFor(total)).toBe(r);
  });

  it.each(cases.bills.map((c) => [c.name, c] as const))('bill: %s', (_name, c) => {
    expect(computeBillTotals(c.input as BillTotalsInput)).toMatchObject(c.expect);
  });
});

describe('display', () => {
  it.each([
    [-5000, '−₹50.00'], [0, '₹0.00'], [1234567890, '₹1,23,45,678.90'], [5, '₹0.05'],
  ])('formatMoney(%i) is %s', (paise, text) => expect(formatMoney(paise)).toBe(text));

  it('drops decimals of whole rupees only when asked', () => {
    expect(formatMoney(5000, '₹', true)).toBe('₹50');
    expect(formatMoney(5050, '₹', true)).toBe('₹50.50');
    expect(formatMoney(-600000, '₹', true)).toBe('−₹6,000');
    expect(formatAmount(-123456)).toBe('-1,234.56');
  });

  it.each([[2, '2'], [1.9996, '2'], [2.0004, '2'], [0.25, '0.25'], [1.5, '1.5'], [0.2556, '0.256'], [1.2504, '1.25']])(
    'formatQty(%d) is %s', (q, text) => expect(formatQty(q)).toBe(text));

  it('formats percentages', () => {
    expect(formatPercent(5)).toBe('5%');
    expect(formatPercent(2.5)).toBe('2.5%');
    expect(formatPercent(0.25)).toBe('0.25%');
  });

  it('converts rupees to paise and change', () => {
    expect(toPaise(19.99)).toBe(1999);
    expect(toPaise(0.015)).toBe(2);
    expect(changeDue(18000, 20000)).toBe(2000);
    expect(changeDue(18000, 10000)).toBe(0);
  });
});

describe('GSTIN', () => {
  it('computes the check character', () => expect(gstinCheckChar('29ABCDE1234F1Z')).toBe('W'));

  it.each([
    ['29ABCDE1234F1ZW', true], ['29abcde 1234f1zw', true], ['29ABCDE1234F1ZX', false],
    ['25ABCDE1234F1ZW', false], ['28ABCDE1234F1ZW', false], ['29ABCDE1234F0ZW', false], ['', false],
  ])('isValidGstin(%s) is %s', (g, ok) => expect(isValidGstin(g)).toBe(ok));

  it('reads state codes and inter-state sales', () => {
    expect(gstinStateCode(' 27aaa')).toBe('27');
    expect(gstinStateCode('2')).toBe('');
    expect(gstinStateCode('28ABCDE')).toBe('');
    expect(isInterState('29ABCDE1234F1ZW', '27ABCDE1234F1ZW')).toBe(true);
    expect(isInterState('29ABCDE1234F1ZW', '29XYZDE1234F1ZW')).toBe(false);
    expect(isInterState('', '27ABCDE1234F1ZW')).toBe(false);
  });
});

describe('ids and labels', () => {
  it.each([
    ['bill_K2_12', 5, 'K2', 'K2-12'], ['bill_12', 5, 'K2', '12'], [null, 7, 'M1', '7'], [null, 7, 'K2', 'K2-7'],
    [null, 7, 'k2', '7'], [null, null, null, '0'], ['txn_K2_4', 9, 'K2', 'K2-9'],
  ])('billLabel(%s, %s, %s) is %s', (cloud, id, code, label) => expect(billLabel(cloud, id, code)).toBe(label));

  it('makes cloud ids only for valid codes and ids', () => {
    expect(cloudIdFor('bill_', 'M1', 12)).toBe('bill_12');
    expect(cloudIdFor('bill_', 'K2', 12)).toBe('bill_K2_12');
    expect(cloudIdFor('bill_', 'K2', 0)).toBeNull();
    expect(cloudIdFor('bill_', 'm1', 3)).toBeNull();
    expect(cloudIdFor('bill_', 'M1234567', 3)).toBeNull();
  });
});

describe('GST rates offered', () => {
  it.each([
    [null, [0, 3, 5, 18, 40]], [18, [0, 3, 5, 18, 40]], [12, [0, 3, 5, 12, 18, 40]], [28, [0, 3, 5, 18, 28, 40]],
    [0.25, [0, 0.25, 3, 5, 18, 40]],
  ])('a stored rate of %j keeps its place among the slabs', (stored, want) => expect(gstRateChoices(stored)).toEqual(want));
});
