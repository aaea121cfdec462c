// The small UI kit every screen is drawn with.
import { forwardRef, type ButtonHTMLAttributes, type HTMLAttributes, type InputHTMLAttributes, type ReactNode } from 'react';

/** A refusal as a box shows it: a sentence with a capital letter, though the core's text starts small. */
export function sentence(text: string): string {
  return text.charAt(0).toLocaleUpperCase('en') + text.slice(1);
}

/**
 * An amount drawn at the font size at which it fits the width of its box (a
 * box marked `[container-type:inline-size]`), at most `maxRem`: a crore figure
 * in a narrow card gets smaller rather than running out of it. A bold digit
 * is about 0.55 of the font's size wide.
 */
export function FitText({ text, maxRem, ...rest }: { text: string; maxRem: number } & HTMLAttributes<HTMLDivElement>) {
  const fontSize = `min(${maxRem}rem, calc(100cqi / ${(Math.max(1, text.length) * 0.56).toFixed(2)}))`;
  return <div {...rest} style={{ fontSize }}>{text}</div>;
}

/**
 * The width of a list's amount column: its longest text, in digit widths (a
 * comma is narrower), so a crore figure is never cut and the rows still line
 * up. Set it on a box whose font is the column's boldest.
 */
export function columnWidth(texts: string[], minRem = 6): string {
  return `max(${minRem}rem, ${Math.max(0, ...texts.map((x) => x.length))}ch)`;
}

export function cx(...parts: unknown[]): string {
  return parts.filter((p) => p !== '' && p !== false && p != null).join(' ');
}

// Below this width (the smallest windows; shop screens are 1280 or 1366 wide),
// or in a header too full to show them whole (`data-compact`, set by the
// header), the less urgent chips keep only their icons; their tooltips still
// carry the text.
export const WIDE_ONLY = 'hidden min-[1280px]:inline [[data-compact]_&]:hidden';
/** Shown where WIDE_ONLY is not: a squeezed header's short form of a chip's words. */
export const NARROW_ONLY = 'min-[1280px]:hidden [[data-compact]_&]:inline';

/** A header chip's words: all of them where the header has room, the short form (perhaps none) where it is squeezed. */
export function Squeezed({ full, short }: { full: string; short: string }) {
  return (
    <>
      <span className={WIDE_ONLY}>{full}</span>
      {short && <span className={NARROW_ONLY}>{short}</span>}
    </>
  );
}

export const buttonVariants = {
  primary: 'bg-brand-600 text-white shadow-sm hover:bg-brand-700 active:bg-brand-800',
  secondary: 'bg-surface text-ink border border-line-strong hover:bg-canvas active:bg-line',
  ghost: 'bg-transparent text-ink-2 hover:bg-canvas active:bg-line',
  danger: 'bg-surface text-danger-600 border border-danger-100 hover:bg-danger-50',
  dangerSolid: 'bg-danger-600 text-white shadow-sm hover:bg-danger-700',
  info: 'bg-info-50 text-info-700 hover:bg-info-100',
} as const;

export const buttonSizes = {
  sm: 'h-9 px-3 text-sm gap-1.5 rounded-lg',
  md: 'h-11 px-4 text-base gap-2 rounded-xl',
  lg: 'h-14 px-5 text-lg gap-2.5 rounded-xl',
  xl: 'h-[72px] px-6 text-xl gap-3 rounded-2xl',
} as const;

export type ButtonVariant = keyof typeof buttonVariants;
export type ButtonSize = keyof typeof buttonSizes;

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  icon?: ReactNode;
  kbd?: ReactNode;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = 'secondary', size = 'md', icon, kbd, className, children, ...rest }, ref,
) {
  return (
    <button
      ref={ref}
      {...rest}
      type="button"
      className={cx(
        'inline-flex items-center justify-center font-semibold transition-colors select-none cursor-pointer',
        'disabled:opacity-45 disabled:cursor-not-allowed disabled:shadow-none',
        buttonVariants[variant],
        buttonSizes[size],
        className,
      )}
    >
      {icon}
      {children}
      {kbd != null && <Kbd tone={variant === 'primary' || variant === 'dangerSolid' ? 'dark' : 'light'}>{kbd}</Kbd>}
    </button>
  );
});

export function Kbd({ tone = 'light', children }: { tone?: 'light' | 'dark'; children?: ReactNode }) {
  return (
    <kbd
      className={cx(
        'inline-flex h-6 min-w-6 ml-1 px-1.5 items-center justify-center rounded-md text-xs font-semibold font-sans',
        tone === 'dark' ? 'bg-white/20 text-white' : 'bg-canvas text-ink-3 border border-line',
      )}
    >
      {children}
    </kbd>
  );
}

export function Card({ className, children, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return <div {...rest} className={cx('rounded-2xl border border-line bg-surface shadow-card', className)}>{children}</div>;
}

export const avatarColours: readonly (readonly [string, string])[] = [
  ['var(--color-brand-100)', 'var(--color-brand-800)'],
  ['var(--color-accent-100)', 'var(--color-accent-600)'],
  ['var(--color-info-100)', 'var(--color-info-700)'],
  ['var(--color-danger-100)', 'var(--color-danger-700)'],
  ['var(--color-amber-100)', 'var(--color-amber-800)'],
  ['var(--color-violet-100)', 'var(--color-violet-800)'],
  ['var(--color-teal-100)', 'var(--color-teal-800)'],
  ['var(--color-pink-100)', 'var(--color-pink-800)'],
];

export function avatarHash(name: string): number {
  let hash = 0;
  for (const ch of name) hash = (Math.imul(hash, 31) + ch.charCodeAt(0)) >>> 0;
  return hash;
}

export function initials(name: string): string {
  return name
    // Vowel signs belong to their letter: "राम लाल" gives रल, not रम.
    .replace(/[^\p{L}\p{M}\p{N}\s]/gu, ' ')
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((part) => part[0].toUpperCase())
    .join('');
}

export function Avatar({ name, size = 40 }: { name: string; size?: number }) {
  const [bg, fg] = avatarColours[avatarHash(name) % 8];
  return (
    <div
      className="rounded-xl font-bold inline-flex items-center justify-center shrink-0"
      style={{ width: size, height: size, fontSize: 0.38 * size, background: bg, color: fg }}
      aria-hidden="true"
    >
      {initials(name)}
    </div>
  );
}

/** The text field's look shared by the screens' forms. */
export const inputClass =
  'h-10 w-full min-w-0 rounded-lg border border-line-strong bg-surface px-3 text-base outline-none focus:border-brand-600 focus:ring-2 focus:ring-brand-100';

type MoneyInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange'> & {
  value: string;
  onChange: (v: string) => void;
  label?: string;
};

/** A rupee amount field: digits and points only, as typed. */
export function MoneyInput({ value, onChange, label, className, ...rest }: MoneyInputProps) {
  return (
    <div className="relative">
      <span className="absolute left-3 top-1/2 -translate-y-1/2 text-ink-3">₹</span>
      <input
        aria-label={label}
        placeholder="0"
        {...rest}
        className={cx(inputClass, 'pl-7 text-right tabular-nums', className)}
        inputMode="decimal"
        value={value}
        onChange={(e) => onChange(e.target.value.replace(/[^\d.]/g, ''))}
      />
    </div>
  );
}

/** The list role and name of a list box; an empty one is none, so a reader hears its message and no list of nothing. */
export const listProps = (label: string, empty: boolean): { role?: 'list'; 'aria-label'?: string } => (empty ? {} : { role: 'list', 'aria-label': label });
