// A coupon's benefit in one line ("10% off (up to ₹100) · bills ₹500+"), as
// the counter, the coupon list and the customer's card show it.
import type { Coupon } from '../core/contract';
import { formatMoney } from '../core/money';

const rupeesShort = (paise: number) => formatMoney(paise, '₹', true);

export function couponBenefitText(
  c: Pick<Coupon, 'kind' | 'percent' | 'flatPaise' | 'maxDiscountPaise' | 'minBillPaise'>, off: string, upTo: string, minBill: string,
): string {
  let text = c.kind === 'flat' ? `${rupeesShort(c.flatPaise)} ${off}` : `${c.percent}% ${off}`;
  if (c.kind !== 'flat' && c.maxDiscountPaise > 0) text += ` (${upTo} ${rupeesShort(c.maxDiscountPaise)})`;
  if (c.minBillPaise > 0) text += ` · ${minBill} ${rupeesShort(c.minBillPaise)}+`;
  return text;
}
