import { describe, expect, it } from 'vitest';
import { bill } from './fixtures';
import { discountRows, hasMrpAbovePrice, hasNonAscii, paymentRows, pointsRows, receiptTexts } from './rows';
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
