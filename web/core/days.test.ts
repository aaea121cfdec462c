import { describe, expect, it } from 'vitest';
import { calendarDaysAgo, dayFromText, dayText, shownAt } from './days';

describe('shownAt', () => {
  const at = new Date(2026, 11, 5, 15, 26).getTime();
  it('shows a moment in each form', () => {
    expect([shownAt(at, 'date'), shownAt(at, 'dayMonth'), shownAt(at, 'dayMonthYear'), shownAt(at, 'ddMonthYear'),
      shownAt(at, 'time'), shownAt(at, 'dayMonthTime')])
      .toEqual(['5/12/2026', '5 Dec', '5 Dec 2026', '05 Dec 2026', '3:26 pm', '5 Dec, 3:26 pm']);
  });
  it('uses the Hindi form for Hindi and English for any other language', () => {
    expect(shownAt(at, 'dayMonthTime', 'hi')).toBe('5 दिस॰, दोपहर 3:26');
    expect(shownAt(new Date(2026, 11, 5, 21, 5), 'time', 'hi')).toBe('रात 9:05');
    expect(shownAt(new Date(at), 'time', 'mr')).toBe(shownAt(at, 'time'));
  });
});

describe('calendarDaysAgo', () => {
  const now = new Date(2026, 11, 17, 9, 12).getTime();
  it.each([
    ['earlier today', new Date(2026, 11, 17, 0, 5), 0],
    ['late yesterday, under a day before', new Date(2026, 11, 16, 21, 40), 1],
    ['early yesterday', new Date(2026, 11, 16, 0, 1), 1],
    ['two days back, under 48 hours before', new Date(2026, 11, 15, 20, 0), 2],
    ['across a month end', new Date(2026, 10, 30, 23, 59), 17],
  ])('%s', (_, at, days) => expect(calendarDaysAgo(at.getTime(), now)).toBe(days));
});

describe('date box text', () => {
  it.each([
    ['19/12/2026', '2026-12-19'],
    ['5/3/2026', '2026-03-05'],
    ['05-03-26', '2026-03-05'],
    [' 5.3.2026 ', '2026-03-05'],
    ['5/3', '2026-03-05'],
    ['25/12', '2025-12-25'], // after the last allowed day: last year's
    ['31/2/2026', null],
    ['12/19/2026', null], // month first is not a day
    ['2026-12-19', null],
    ['', null],
  ])('reads %j day first', (text, day) => {
    expect(dayFromText(text, '2026-12-19')).toBe(day);
  });
  it('shows a day first and nothing for no day', () => {
    expect([dayText('2026-03-05'), dayText('')]).toEqual(['05/03/2026', '']);
  });
});
