import { describe, expect, it } from 'vitest';
import cases from '../../tests/data/cart-cases.json';
import { formatAmount } from '../core/money';
import { bill } from './fixtures';
import { addressLines, discountRows, hasMrpAbovePrice, hasNonAscii, lineRows, paymentRows, pointsRows, receiptTexts } from './rows';
import type { SavedBillLine } from './records';
import { receiptWords } from './words';

const show = (rows: { left: string; right: string; bold: boolean }[]) => rows.map((r) => `${r.left}|${r.right}${r.bold ? '|b' : ''}`);

describe('totals rows', () => {
  it.each([
    ['cash paid exactly: no change row', bill({ cashGivenPaise: 86000 }), ['TOTAL|₹860.00|b', 'Paid (CASH)|860.00']],
    ['cash with change', bill(), ['TOTAL|₹860.00|b', 'Paid (CASH)|1,000.00', 'Change|140.00']],
    ['udhaar, nothing paid now', bill({ paymentMode: 'UDHAAR', cashGivenPaise: 0 }), ['TOTAL|₹860.00|b', 'On udhaar|860.00']],
    ['udhaar with an old due paid', bill({ paymentMode: 'UDHAAR', cashGivenPaise: 0 }, { paidNowPaise: 20000, prevDueBeforePaise: 50000, prevDuePaidPaise: 30000 }), [
      'TOTAL|₹860.00|b', 'Paid now|200.00', 'On udhaar|660.00', 'Previous due|500.00', 'Grand total|1,360.00',
      'Old due received|300.00', 'Outstanding|₹860.00|b',
    ]],
    ['credit note used, UPI for the rest', bill({ paymentMode: 'UPI', creditNote: 'CN-3', creditPaise: 10000 }), [
      'TOTAL|₹860.00|b', 'Credit note CN-3|-100.00', 'Paid (UPI)|760.00',
    ]],
    ['points used, cash for the rest', bill({ creditNote: 'PTS-2', creditPaise: 5500, cashGivenPaise: 0 }), [
      'TOTAL|₹860.00|b', 'Points used|-55.00', 'Paid (CASH)|805.00',
    ]],
    ['paid wholly by credit note', bill({ paymentMode: 'CREDIT_NOTE', creditNote: 'CN-7', creditPaise: 86000, cashGivenPaise: 0 }), [
      'TOTAL|₹860.00|b', 'Credit note CN-7|-860.00',
    ]],
    ['return to a credit note', bill({ kind: 'return', totalPaise: -32000, paymentMode: 'CREDIT_NOTE', creditNote: 'CN-9' }), [
      'REFUND|₹320.00|b', 'Credit note CN-9|320.00', 'Use it on your next purchase|',
    ]],
    ['return off udhaar', bill({ kind: 'return', totalPaise: -32000, paymentMode: 'UDHAAR' }), ['REFUND|₹320.00|b', 'Taken off udhaar|320.00']],
    ['return in cash', bill({ kind: 'return', totalPaise: -32000, paymentMode: 'CASH' }), ['REFUND|₹320.00|b', 'Given back (CASH)|320.00']],
  ])('%s', (_name, b, want) => {
    expect(show(paymentRows(b))).toEqual(want);
  });

  it('splits the coupon out of the discount, with the English fallback outside Hindi', () => {
    const b = bill({ discountPaise: 15000 }, { couponCode: 'DIWALI', couponDiscountPaise: 5000 });
    expect(show(discountRows(b))).toEqual(['Discount|-100.00', 'Coupon DIWALI|-50.00']);
    expect(show(discountRows(b, receiptWords.hi))[1]).toBe('कूपन DIWALI|-50.00');
    expect(show(discountRows(b, receiptWords.ta))[1]).toBe('Coupon DIWALI|-50.00');
  });

  it('prints points only for a bill with a points balance', () => {
    expect(pointsRows(bill({}, { pointsEarned: 5 }))).toEqual([]);
    expect(show(pointsRows(bill({}, { pointsEarned: 12, pointsBalance: 140 })))).toEqual(['Points earned|+12|b', 'Points balance|140|b']);
    expect(show(pointsRows(bill({}, { pointsEarned: -4, pointsBalance: 0 }), receiptWords.hi))).toEqual(['मिले पॉइंट|-4|b', 'कुल पॉइंट|0|b']);
    expect(show(pointsRows(bill({}, { pointsBalance: 9 }), receiptWords.bn))).toEqual(['Points balance|9|b']);
  });
});

describe('line rows', () => {
  const l = (qty: number, pricePaise: number, discount: number, discountType: string, totalPaise: number): SavedBillLine =>
    ({ productId: 1, name: 'x', variant: '', pricePaise, qty, discount, discountType, totalPaise });
  it.each([
    ['no discount', l(2, 4500, 0, 'FIXED', 9000), ['2 × 45.00|90.00']],
    ['an amount off each', l(3, 4500, 500, 'FIXED', 12000), ['3 × 45.00|135.00', 'Discount 5.00 × 3|-15.00']],
    ['a percentage', l(2, 4600, 10, 'PERCENTAGE', 8280), ['2 × 46.00|92.00', 'Discount 10%|-9.20']],
    ['a buy-2-get-1 offer', l(3, 5000, 100 / 3, 'PERCENTAGE', 10000), ['3 × 50.00|150.00', 'Discount 33.33%|-50.00']],
    ['a returned discounted line', l(-1, 4600, 10, 'PERCENTAGE', -4140), ['-1 × 46.00|-46.00', 'Discount 10%|4.60']],
  ])('%s: the line at full price, then what came off', (_n, line, want) => {
    const rows = lineRows(line);
    expect(show(rows)).toEqual(want);
    const cents = (t: string) => Math.round(Number(t.replace(/,/g, '')) * 100);
    expect(rows.reduce((s, r) => s + cents(r.right), 0)).toBe(line.totalPaise);
  });

  it('prints every loose weight of the shared table as one row at its exact amount, without a discount', () => {
    const wrong = cases.loose.filter((c) => {
      const rows = lineRows(l(c.qty, c.pricePaise, 0, 'FIXED', c.totalPaise));
      return rows.length !== 1 || rows[0].right !== formatAmount(c.totalPaise);
    });
    expect(wrong).toEqual([]);
  });

  it('takes the receipt language\'s word', () => {
    expect(show(lineRows(l(2, 4600, 10, 'PERCENTAGE', 8280), receiptWords.hi))[1]).toBe('छूट 10%|-9.20');
  });

  it('keeps the address\'s own line breaks', () => {
    expect(addressLines('12 Main Road\nIndiranagar\r\n Bengaluru 560038 \n')).toEqual(['12 Main Road', 'Indiranagar', 'Bengaluru 560038']);
    expect(addressLines(undefined)).toEqual([]);
  });
});

describe('what decides a picture', () => {
  it('counts the rupee sign as printable and anything else above ASCII as not', () => {
    expect(hasNonAscii(['Rice ₹40', 'plain ~text'])).toBe(false);
    expect(hasNonAscii(['Rice', 'चावल'])).toBe(true);
    expect(hasNonAscii(['Café'])).toBe(true);
  });

  it('takes the shop, customer, salesman and every line name and variant', () => {
    const b = bill({ salesman: 'Ravi', customer: { id: 1, name: 'Asha', phone: '', udhaarPaise: 0 } });
    expect(receiptTexts(b, { name: 'Shop', address: 'Road' })).toEqual(['Shop', 'Road', 'Asha', 'Ravi', 'Basmati Rice', '5 kg', 'Toor Dal', '']);
  });

  it('needs the MRP switch and a line priced under its MRP', () => {
    const b = bill({}, { lineMrps: [54000, 18000] });
    expect(hasMrpAbovePrice(b, { showMrp: true })).toBe(true);
    expect(hasMrpAbovePrice(b, { showMrp: false })).toBe(false);
    expect(hasMrpAbovePrice(bill({}, { lineMrps: [54000] }), { showMrp: true })).toBe(false);
  });
});
