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

/** A date box value (YYYY-MM-DD) as the box shows it: day first, 19/12/2026. */
export function dayText(value: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  return m ? `${m[3]}/${m[2]}/${m[1]}` : '';
}

/**
 * What was typed in a date box, read day first (19/12/2026, 19-12-26, 19.12):
 * a date box value, or null when it names no real day. Without a year it is
 * the latest such day not after `max` (this year's, else last year's); a year
 * of two digits is of this century.
 */
export function dayFromText(text: string, max = ''): string | null {
  const m = /^\s*(\d{1,2})\s*[/.\- ]\s*(\d{1,2})(?:\s*[/.\- ]\s*(\d{2}|\d{4}))?\s*$/.exec(text);
  if (!m) return null;
  const day = Number(m[1]);
  const month = Number(m[2]);
  const two = (n: number) => String(n).padStart(2, '0');
  const make = (y: number) => {
    const d = new Date(y, month - 1, day);
    return d.getFullYear() === y && d.getMonth() === month - 1 && d.getDate() === day ? `${y}-${two(month)}-${two(day)}` : null;
  };
  if (m[3]) return make(m[3].length === 2 ? 2000 + Number(m[3]) : Number(m[3]));
  const year = max ? Number(max.slice(0, 4)) : new Date().getFullYear();
  const now = make(year);
  return now && max && now > max ? make(year - 1) : now ?? make(year - 1);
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
  // Hindi names the part of the day (सुबह, दोपहर, शाम, रात) where English writes am/pm.
  const plain: Intl.DateTimeFormatOptions = SHOWN[how];
  const options: Intl.DateTimeFormatOptions = lang === 'hi' && plain.hour ? { ...plain, dayPeriod: 'short' } : plain;
  if (!f) formats.set(key, (f = new Intl.DateTimeFormat(locale, options)));
  return f.format(at);
}
