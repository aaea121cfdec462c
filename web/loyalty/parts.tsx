// The small pieces every loyalty screen shares: the tier badge, a figure
// tile and the dialog frame with a scrolling body and a footer.
import { useT } from '../core/i18n';
import type { ReactNode } from 'react';
import { storedTier } from '../core/notes';
import { Crown } from 'lucide-react';
import { Dialog } from '../core/frame';
import { cx } from '../core/ui';
import type { Tier } from '../core/contract';

export const TIER_COLOURS = ['silver', 'gold', 'platinum', 'diamond', 'bronze'] as const;

const TIER_LOOK: Record<string, string> = {
  silver: 'bg-slate-100 text-slate-700 border-slate-300',
  gold: 'bg-amber-100 text-amber-800 border-amber-300',
  platinum: 'bg-indigo-50 text-indigo-800 border-indigo-200',
  diamond: 'bg-sky-100 text-sky-800 border-sky-300',
  bronze: 'bg-orange-100 text-orange-800 border-orange-300',
};

export function TierBadge({ tier, size = 'sm', label }: { tier: Pick<Tier, 'name' | 'color'> | null | undefined; size?: 'sm' | 'md'; label?: string }) {
  const t = useT();
  if (!tier) return null;
  const look = TIER_LOOK[tier.color] ?? TIER_LOOK.silver;
  return (
    <span className={cx('inline-flex items-center gap-1 rounded-full border font-semibold whitespace-nowrap', look,
      size === 'md' ? 'h-7 px-2.5 text-sm' : 'h-6 px-2 text-xs')}>
      <Crown size={size === 'md' ? 14 : 12} aria-hidden="true" />{label ?? storedTier(t, tier.name)}
    </span>
  );
}

const TONES = { accent: 'text-info-700', brand: 'text-brand-700', danger: 'text-danger-600', plain: 'text-ink' } as const;

/** A label, a large value coloured by tone and an optional hint. */
export function FigureTile({ label, value, hint, tone = 'plain', highlight }: {
  label: ReactNode; value: ReactNode; hint?: ReactNode; tone?: keyof typeof TONES; highlight?: boolean;
}) {
  return (
    <div className={cx('rounded-xl border px-3 py-2 min-w-0', highlight ? 'border-brand-200 bg-brand-50' : 'border-line bg-surface')}>
      <div className="text-xs font-semibold text-ink-3 truncate">{label}</div>
      <div className={cx('text-xl font-bold tabular-nums truncate', TONES[tone])}>{value}</div>
      {hint != null && <div className="text-xs text-ink-3 truncate">{hint}</div>}
    </div>
  );
}

const WIDTHS = { sm: 'max-w-sm', md: 'max-w-md', lg: 'max-w-lg', xl: 'max-w-xl', '2xl': 'max-w-2xl', '3xl': 'max-w-3xl' } as const;

/** The loyalty screens' dialog: Escape or a click outside closes it; the body scrolls, the footer stays. */
export function LoyaltyDialog({ title, heading, onClose, size = 'md', footer, initialFocus, children }: {
  title: string; heading?: ReactNode; onClose: () => void; size?: keyof typeof WIDTHS; footer?: ReactNode;
  initialFocus?: React.RefObject<HTMLElement | null>; children?: ReactNode;
}) {
  return (
    <Dialog title={title} heading={heading} onClose={onClose} width={WIDTHS[size]} initialFocus={initialFocus}>
      <div className="max-h-[calc(100vh-12rem)] overflow-y-auto -mx-1 px-1">{children}</div>
      {footer && <div className="mt-4 flex items-center justify-end gap-2 flex-wrap">{footer}</div>}
    </Dialog>
  );
}

/** A section heading of the loyalty forms: upper case, small. */
export function SectionHead({ children }: { children: ReactNode }) {
  return <h3 className="text-xs font-bold uppercase tracking-wide text-ink-3">{children}</h3>;
}
