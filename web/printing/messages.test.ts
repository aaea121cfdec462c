import { describe, expect, it } from 'vitest';
import { bill } from './fixtures';
import { billChatText, billMessageCaption, rupeesText } from './messages';

const customer = (udhaarPaise = 0) => ({ id: 3, name: ' Asha ', phone: '9812345678', udhaarPaise });

describe('bill texts', () => {
  it('writes the chat text of a cash bill with one empty line before the thanks', () => {
    expect(billChatText(bill({ customer: customer() }), 'Sharma Store', 'sharma@upi')).toBe([
      '*Sharma Store*', 'Bill M1-42 · 14/12/2026', '',
      'Basmati Rice (5 kg)  1 × ₹540.00 = ₹540.00', 'Toor Dal  2 × ₹160.00 = ₹320.00', '',
      '*Total ₹860.00*', 'Paid (CASH)', '', 'Thank you! 🙏',
    ].join('\n'));
  });

  it('adds the udhaar, the balance with UPI, the coupon and the points', () => {
    const b = bill({ paymentMode: 'UDHAAR', customer: customer(120000) }, {
      paidNowPaise: 6000, couponCode: 'DIWALI', couponDiscountPaise: 5000, pointsEarned: 8, pointsBalance: 108,
    });
    expect(billChatText(b, 'S', 'sharma@upi').split('\n').slice(7)).toEqual([
      'On udhaar: ₹800.00', 'Total due with us: ₹1200.00', 'Pay by UPI: sharma@upi', 'Coupon DIWALI: −₹50.00', '',
      '⭐ Reward points earned: *+8* · Balance: *108*', '', 'Thank you! 🙏',
    ]);
  });

  it('greets a walk-in with Namaste and counts one item', () => {
    const one = bill({ lines: [bill().lines[0]], totalPaise: 54000 });
    const text = billMessageCaption(one, 'Sharma Store');
    expect(text.split('\n').slice(0, 7)).toEqual([
      'Namaste,', '', 'Thank you for shopping at *Sharma Store*. 🙏', '', '🧾 Bill *M1-42* · 14 Dec 2026',
      '🛍️ 1 item · *Total ₹540.00*', '✅ Paid by cash',
    ]);
    expect(text.endsWith('We look forward to seeing you again!\n– Sharma Store')).toBe(true);
  });

  it('shows what is on udhaar and what was paid now', () => {
    const b = bill({ paymentMode: 'UDHAAR', customer: customer(90000) }, { paidNowPaise: 20000, pointsBalance: 40 });
    const lines = billMessageCaption(b, 'S', 'sharma@upi').split('\n');
    expect(lines[0]).toBe('Dear Asha,');
    expect(lines[5]).toBe('🛍️ 2 items · *Total ₹860.00*');
    expect(lines.slice(6, 9)).toEqual([
      '📒 On udhaar: ₹660.00 (paid now ₹200.00)', '💰 Total due with us: ₹900.00 · UPI: sharma@upi', '⭐ Points balance: *40*',
    ]);
  });

  it('writes rupees en-IN with two decimals', () => {
    expect(rupeesText(123450)).toBe('₹1,234.50');
    expect(rupeesText(12345678900)).toBe('₹12,34,56,789.00');
  });
});
