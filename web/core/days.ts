// Local days: what the date boxes and the period choices of every screen count in.
import { useLang } from './i18n';

export const DAY_MS = 86_400_000;

/** 00:00 local time of the day `ms` falls on. */
export function startOfDay(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/** Whole local calendar days from the day of `at` to the day of `now`: 1 for any time yesterday. */
export function calendarDaysAgo(at: number, now: number): number {
  // Noon of each day, so a day of 23 or 25 hours still counts as one.
  const noon = (ms: number) => {
    const d = new Date(ms);
    return new Date(d.getFullYear(), d.getMonth(), d.getDate(), 12).getTime();
  };
  return Math.round((noon(now) - noon(at)) / DAY_MS);
}

/** The local day of `ms` as a date box value (YYYY-MM-DD). */
export function dayBoxValue(ms: number): string {
  const d = new Date(ms);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

/**
 * A date box value as local time: the first moment of the day, or its last
 * (23:59:59.999) with `last`. Null for a box that holds no whole date.
 */
export function dayFromBox(value: string, last = false): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]) - 1, Number(m[3])];
  const at = last ? new Date(y, mo, d, 23, 59, 59, 999) : new Date(y, mo, d);
  return Number.isNaN(at.getTime()) ? null : at.getTime();
}

// How the screens, slips and messages show a moment, in the Indian form of
// their language.
const SHOWN = {
  date: {}, // 5/12/2026
  dayMonth: { day: 'numeric', month: 'short' }, // 5 Dec
  dayMonthYear: { day: 'numeric', month: 'short', year: 'numeric' }, // 5 Dec 2026
  monthYear: { month: 'short', year: 'numeric' }, // Dec 2026
  month: { month: 'short' }, // Dec
  ddMonthYear: { day: '2-digit', month: 'short', year: 'numeric' }, // 05 Dec 2026
  dayMonthShortYear: { day: 'numeric', month: 'short', year: '2-digit' }, // 5 Dec 26
  time: { hour: 'numeric', minute: '2-digit' }, // 3:26 pm
  dayMonthTime: { day: 'numeric', month: 'short', hour: 'numeric', minute: '2-digit' }, // 5 Dec, 3:26 pm
} satisfies Record<string, Intl.DateTimeFormatOptions>;

export type Shown = keyof typeof SHOWN;

const formats = new Map<string, Intl.DateTimeFormat>();

/**
 * `at` as shown to people: in the screen's language unless `lang` names one
 * (printed slips and messages pass 'en'); English for any but 'hi'.
 */
export function shownAt(at: number | Date, how: Shown, lang: string = useLang.getState().lang): string {
  const locale = lang === 'hi' ? 'hi-IN' : 'en-IN';
  const key = `${locale} ${how}`;
  let f = formats.get(key);
  if (!f) formats.set(key, (f = new Intl.DateTimeFormat(locale, SHOWN[how])));
  return f.format(at);
}
