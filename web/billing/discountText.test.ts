import { describe, expect, it } from 'vitest';
import { discountTyped, type DiscountKind } from './discountText';

describe('the bill discount box', () => {
  it.each<[string, DiscountKind, string, DiscountKind]>([
    ['10%', 'amount', '10', 'percent'],
    ['10 %', 'final', '10', 'percent'],
    ['%', 'amount', '', 'percent'],
    ['12.5%', 'amount', '12.5', 'percent'],
    ['₹50', 'percent', '50', 'amount'],
    ['Rs. 50', 'percent', '50', 'amount'],
    ['rs50', 'final', '50', 'amount'],
    ['50', 'percent', '50', 'percent'],
    ['50', 'final', '50', 'final'],
    ['1.2.3', 'amount', '1.23', 'amount'],
    ['1,000', 'amount', '1000', 'amount'],
    ['abc', 'amount', '', 'amount'],
  ])('reads %j typed in a box of %s as %j in %s', (raw, kind, text, unit) => {
    expect(discountTyped(raw, kind)).toEqual({ text, kind: unit });
  });
});
