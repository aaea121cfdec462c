// The customer groups of the growth screens, in their fixed order, and the
// badge that names one.
import type { LucideIcon } from 'lucide-react';
import { CircleDot, Crown, Repeat, Sparkles, TriangleAlert, UserRound, UserX } from 'lucide-react';
import { useT } from '../core/i18n';
import { cx } from '../core/ui';

export type SegmentTone = 'accent' | 'brand' | 'info' | 'neutral' | 'danger' | 'muted';

export interface Segment {
  id: string;
  label: string;
  hint: string;
  icon: LucideIcon;
  tone: SegmentTone;
}

export const SEGMENTS: readonly Segment[] = [
  { id: 'vip', label: 'segVip', hint: 'segVipHint', icon: Crown, tone: 'accent' },
  { id: 'regular', label: 'segRegular', hint: 'segRegularHint', icon: Repeat, tone: 'brand' },
  { id: 'new', label: 'segNew', hint: 'segNewHint', icon: Sparkles, tone: 'info' },
  { id: 'occasional', label: 'segOccasional', hint: 'segOccasionalHint', icon: CircleDot, tone: 'neutral' },
  { id: 'at_risk', label: 'segAtRisk', hint: 'segAtRiskHint', icon: TriangleAlert, tone: 'danger' },
  { id: 'lost', label: 'segLost', hint: 'segLostHint', icon: UserX, tone: 'muted' },
  { id: 'no_visits', label: 'segNoVisits', hint: 'segNoVisitsHint', icon: UserRound, tone: 'muted' },
];

export function segmentOf(id: string): Segment | undefined {
  return SEGMENTS.find((s) => s.id === id);
}

/** Badge colours by tone: a light fill with text and border of the tone. */
export const TONE_LOOK: Record<SegmentTone, string> = {
  accent: 'bg-accent-50 text-accent-600 border-accent-100',
  brand: 'bg-brand-50 text-brand-700 border-brand-200',
  info: 'bg-info-50 text-info-700 border-info-100',
  neutral: 'bg-canvas text-ink-2 border-line-strong',
  danger: 'bg-danger-50 text-danger-700 border-danger-100',
  muted: 'bg-canvas text-ink-3 border-line',
};

export function SegmentBadge({ segment, size = 'normal' }: { segment: string; size?: 'small' | 'normal' }) {
  const t = useT();
  const seg = segmentOf(segment);
  if (!seg) return null;
  const Icon = seg.icon;
  return (
    <span title={t(seg.hint)}
      className={cx('inline-flex items-center gap-1 rounded-full border font-semibold whitespace-nowrap', TONE_LOOK[seg.tone],
        size === 'small' ? 'h-5 px-2 text-xs' : 'h-7 px-2.5 text-sm')}>
      <Icon size={size === 'small' ? 12 : 14} aria-hidden="true" />{t(seg.label)}
    </span>
  );
}
