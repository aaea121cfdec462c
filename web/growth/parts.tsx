// Small pieces the growth screens share: whole-rupee money, the relative day
// text, the loading and error boxes, the star row and the chat numbers.
import { Loader2, Search, Star } from 'lucide-react';
import { useToasts } from '../core/problems';
import { errorText } from '../core/api';
import { useT, type Translator } from '../core/i18n';
import { formatMoney } from '../core/money';
import { calendarDaysAgo } from '../core/days';
import { cx } from '../core/ui';
import { TextInput } from '../setup/controls';

/** Paise to the nearest rupee, "₹1,23,456". */
export const wholeRupees = (paise: number) => formatMoney(Math.round(paise / 100) * 100, '₹', true);

/** The last visit as "today", "yesterday" or "N days ago", by local calendar days. */
export function daysAgoText(t: Translator, c: { daysSince: number; lastVisit: number }, now = Date.now()): string {
  if (c.daysSince < 0) return t('growNever');
  const n = c.lastVisit > 0 ? Math.max(0, calendarDaysAgo(c.lastVisit, now)) : c.daysSince;
  if (n === 0) return t('growToday');
  if (n === 1) return t('growYesterday');
  return t('growDaysAgo', { n });
}

const digits = (phone: string) => String(phone ?? '').replace(/\D/g, '');

/** The feedback list's chat number: the digits when there are at least 11. */
export function longDigits(phone: string): string | null {
  const d = digits(phone);
  return d.length >= 11 ? d : null;
}

/** The profile's chat number: "91" before exactly ten digits, then at least 11. */
export function profileChatNumber(phone: string): string | null {
  const d = digits(phone);
  const n = d.length === 10 ? `91${d}` : d;
  return n.length >= 11 ? n : null;
}

export const chatLink = (number: string) => `https://wa.me/${number}`;

export const notify = (text: string, tone: 'ok' | 'error' = 'ok') => useToasts.getState().show(text, tone);
export const showError = (e: unknown) => notify(errorText(e), 'error');

export function Loading() {
  const t = useT();
  return (
    <div className="flex items-center gap-2 text-ink-3 py-8 justify-center" role="status">
      <Loader2 size={18} className="animate-spin" aria-hidden="true" />{t('growLoading')}
    </div>
  );
}

export function ErrorBox({ text }: { text: string }) {
  return <div role="alert" className="rounded-xl border border-danger-100 bg-danger-50 text-danger-700 px-4 py-3 text-sm">{text}</div>;
}

export function StarRow({ n, size = 15 }: { n: number; size?: number }) {
  return (
    <span className="inline-flex gap-0.5" role="img" aria-label={`${n}/5`}>
      {[1, 2, 3, 4, 5].map((i) => (
        <Star key={i} size={size} aria-hidden="true"
          className={cx(i <= n ? 'text-accent-500 fill-accent-500' : 'text-line-strong')} />
      ))}
    </span>
  );
}

/** A filter chip: filled while chosen, with an optional count. */
export function Chip({ on, onClick, children, count }: { on: boolean; onClick: () => void; children: React.ReactNode; count?: number }) {
  return (
    <button type="button" aria-pressed={on} onClick={onClick}
      className={cx('h-9 px-3 rounded-full border text-sm font-semibold inline-flex items-center gap-1.5 whitespace-nowrap',
        on ? 'bg-brand-600 border-brand-600 text-white' : 'bg-surface border-line-strong text-ink-2 hover:bg-canvas')}>
      {children}
      {count != null && <span className={cx('tabular-nums', on ? 'text-white/80' : 'text-ink-3')}>{count}</span>}
    </button>
  );
}

/** The dashed box of an empty list. */
export function EmptyBox({ text }: { text: string }) {
  return <p className="rounded-xl border border-dashed border-line-strong text-ink-3 text-center py-8">{text}</p>;
}

/** A search box with its icon; the placeholder also names it. */
export function SearchField({ value, placeholder, onChange }: { value: string; placeholder: string; onChange: (text: string) => void }) {
  return (
    <div className="relative flex-1 min-w-56 max-w-md">
      <Search size={16} className="absolute left-3 top-1/2 -translate-y-1/2 text-ink-3" aria-hidden="true" />
      <TextInput className="pl-9" value={value} placeholder={placeholder} aria-label={placeholder} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}
