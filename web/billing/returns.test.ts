import { describe, expect, it } from 'vitest';
import shared from '../../tests/data/return-cases.json';
import {
  chosenTotal, isCreditNoteNumber, moneyBack, remainingOf, returnLines, returnShare, stepQty, typedReturnQty, type Picked, type ReturnSource,
} from './returns';

// The sale as the core reads it after the case's earlier returns.
function saleOf(c: (typeof shared.cases)[number]): { bill: ReturnSource; picked: Picked } {
  const bill: ReturnSource = {
    billId: 1, label: '1', timestamp: 0, customer: null,
    subtotalPaise: c.subtotalPaise, totalPaise: c.totalPaise, refundedPaise: c.refundedPaise,
    lines: c.lines.map((l, i) => ({
      itemId: 10 + i, productId: 0, name: `Item ${i}`, variant: '', qty: l.qty, returnedQty: c.returnedQty[i], totalPaise: l.totalPaise,
    })),
  };
  const picked: Picked = {};
  c.chosen.forEach((q, i) => {
    if (q > 0) picked[10 + i] = q;
  });
  return { bill, picked };
}

describe('money back, as the core refunds it', () => {
  it.each(shared.cases.map((c) => [c.name, c] as const))('%s', (_name, c) => {
    const { bill, picked } = saleOf(c);
    expect(bill.lines.map((l) => returnShare(l.totalPaise, l.qty, picked[l.itemId] ?? 0, c.subtotalPaise, c.totalPaise))).toEqual(c.shares);
    expect(moneyBack(bill, picked)).toBe(c.moneyBack);
    // What the core stores adds up to the same money back.
    expect(c.stored.reduce((a, b) => a + b, 0)).toBe(c.moneyBack);
  });

  it('is nothing without a bill, and a share is nothing for a line or bill of no size', () => {
    expect(moneyBack(null, { 1: 2 })).toBe(0);
    expect(returnShare(500, 0, 1, 1000, 900)).toBe(0);
    expect(returnShare(500, 1, 1, -5, 900)).toBe(0);
  });
});

describe('the stepper', () => {
  it.each([
    // sold, came back, presses (+1 / -1), chosen after each
    [2.5, 0.5, [1, 1, 1], [1, 2, 2]],
    [0.75, 0, [1, 1], [0.75, 0.75]],
    [3, 0, [1, -1, -1], [1, 0, 0]],
    [2.5, 0, [1, 1, 1, -1], [1, 2, 2.5, 1.5]],
    [1.2, 0.1, [1, 1], [1, 1.1]],
    [2, 2, [1], [0]],
  ] as const)('sold %s, %s back earlier', (sold, back, presses, after) => {
    const remaining = remainingOf({ qty: sold, returnedQty: back });
    let chosen = 0;
    const seen = presses.map((dir) => (chosen = stepQty(chosen, remaining, dir)));
    // Remaining is a difference of binary fractions; the stepper stays on it to the last bit.
    expect(seen.map((q) => Math.round(q * 1000) / 1000)).toEqual(after);
    expect(Math.max(...seen)).toBeLessThanOrEqual(remaining);
  });

  it.each([
    ['0.25', 1.25, 0.25], ['1.125', 1.25, 1.125], ['.5', 1.25, 0.5], ['2', 1.25, 1.25], ['0.1156', 0.115607, 0.115607],
    ['0', 1.25, 0], ['-1', 1.25, null], ['1,5', 1.25, null], ['abc', 1.25, null], ['', 1.25, null],
    // What the box shows is what goes back: to the gram, and nothing less than a gram.
    ['0.0004', 1.25, 'small'], ['0.0006', 1.25, 0.001], ['0.2504', 1.25, 0.25],
  ])('takes %s typed of %d left as %s', (text, left, want) => {
    expect(typedReturnQty(text, left)).toBe(want);
  });

  it('counts nothing remaining when more came back than was sold', () => {
    expect(remainingOf({ qty: 1, returnedQty: 1.5 })).toBe(0);
  });
});

describe('what is sent and what is looked up', () => {
  it('sends the chosen lines above 0 by line id and totals them', () => {
    const picked: Picked = { 30: 1, 4: 0.5, 12: 0 };
    expect(returnLines(picked)).toEqual([{ itemId: 4, qty: 0.5 }, { itemId: 30, qty: 1 }]);
    expect(chosenTotal(picked)).toBe(1.5);
    expect(chosenTotal({})).toBe(0);
  });

  it.each([
    ['CN-D1-13', true], ['cn-d1-13', true], ['Cn-D1-13', true], [' cN5', true],
    ['D1-13', false], ['13', false], ['PTS-4', false], ['', false],
  ] as const)('%j is a credit note: %s', (text, note) => expect(isCreditNoteNumber(text)).toBe(note));
});
