import { describe, expect, it } from 'vitest';
import { shownAt } from './days';

describe('shownAt', () => {
  const at = new Date(2026, 11, 5, 15, 26).getTime();
  it('shows a moment in each form', () => {
    expect([shownAt(at, 'date'), shownAt(at, 'dayMonth'), shownAt(at, 'dayMonthYear'), shownAt(at, 'ddMonthYear'),
      shownAt(at, 'time'), shownAt(at, 'dayMonthTime')])
      .toEqual(['5/12/2026', '5 Dec', '5 Dec 2026', '05 Dec 2026', '3:26 pm', '5 Dec, 3:26 pm']);
  });
  it('uses the Hindi form for Hindi and English for any other language', () => {
    expect(shownAt(at, 'dayMonthTime', 'hi')).toBe('5 दिस॰, 3:26 pm');
    expect(shownAt(new Date(at), 'time', 'mr')).toBe(shownAt(at, 'time'));
  });
});
