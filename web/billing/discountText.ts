// What the bill discount box keeps of a keystroke. A unit typed with the
// figure chooses the unit ("10%" is ten percent, "₹50" fifty rupees), so no
// figure is ever read in another unit than the one typed.

export type DiscountKind = 'amount' | 'percent' | 'final';

/** The box's text (digits and one point) and its unit after `raw` was typed in a box of unit `kind`. */
export function discountTyped(raw: string, kind: DiscountKind): { text: string; kind: DiscountKind } {
  const unit = /%/.test(raw) ? 'percent' : /₹|rs\.?/i.test(raw) ? 'amount' : kind;
  const kept = raw.replace(/rs\.?/gi, '').replace(/[^0-9.]/g, '');
  const point = kept.indexOf('.');
  const text = point < 0 ? kept : kept.slice(0, point + 1) + kept.slice(point + 1).replace(/\./g, '');
  return { text, kind: unit };
}
