// The five first-run steps with the current one marked; earlier steps carry a tick.
import { Check } from 'lucide-react';
import { useT } from '../core/i18n';
import { cx } from '../core/ui';

const STEPS = ['obStepMobile', 'obStepVerify', 'obStepPassword', 'obStepShop', 'obStepReady'];

export function StepIndicator({ current }: { current: number }) {
  const t = useT();
  return (
    <ol className="flex items-center gap-2 mb-4" aria-label={t(STEPS[current] ?? STEPS[0])}>
      {STEPS.map((key, i) => (
        <li key={key} className="flex items-center gap-2 text-xs font-semibold" aria-current={i === current ? 'step' : undefined}>
          <span
            className={cx(
              'h-6 w-6 rounded-full flex items-center justify-center border-2',
              i < current && 'bg-brand-600 border-brand-600 text-white',
              i === current && 'border-brand-600 text-brand-700',
              i > current && 'border-line-strong text-ink-3',
            )}
          >
            {i < current ? <Check size={14} /> : i + 1}
          </span>
          <span className={i === current ? 'text-ink' : 'text-ink-3'}>{t(key)}</span>
          {i < STEPS.length - 1 && <span className="w-4 border-t border-line-strong" />}
        </li>
      ))}
    </ol>
  );
}
