// Form controls of the set-up and settings screens, also used by the product,
// design, purchase and import screens.
import { forwardRef, useId, type InputHTMLAttributes, type ReactNode } from 'react';
import { Check } from 'lucide-react';
import { cx } from '../core/ui';

export const inputClass =
  'h-11 w-full min-w-0 rounded-xl border border-line-strong bg-surface px-3 text-base text-ink '
  + 'placeholder:text-ink-3 focus:border-brand-600 focus:outline-none disabled:opacity-60';

/** A label above its control, with an error in red or a hint in grey below it. */
export function Field({
  label, hint, error, group, className, children,
}: { label: ReactNode; hint?: ReactNode; error?: ReactNode; group?: boolean; className?: string; children: ReactNode }) {
  const id = useId();
  const below = error ? (
    <span id={`${id}-note`} className="text-sm text-danger-600 font-semibold">{error}</span>
  ) : hint ? (
    <span id={`${id}-note`} className="text-sm text-ink-3">{hint}</span>
  ) : null;
  if (group) {
    return (
      <div role="group" aria-labelledby={`${id}-label`} className={cx('flex flex-col gap-1.5 min-w-0', className)}>
        <span id={`${id}-label`} className="text-sm font-semibold text-ink-2">{label}</span>
        {children}
        {below}
      </div>
    );
  }
  return (
    <label className={cx('flex flex-col gap-1.5 min-w-0', className)}>
      <span className="text-sm font-semibold text-ink-2">{label}</span>
      {children}
      {below}
    </label>
  );
}

export const TextInput = forwardRef<HTMLInputElement, InputHTMLAttributes<HTMLInputElement>>(function TextInput(
  { className, ...rest }, ref,
) {
  return (
    <input
      ref={ref} type="text" autoComplete="off" spellCheck={false} autoCorrect="off"
      {...rest} className={cx(inputClass, className)}
    />
  );
});

/** Keeps only the digits and the point of what is typed. */
export function moneyTyped(text: string): string {
  return text.replace(/[^\d.]/g, '');
}

export const MoneyInput = forwardRef<
  HTMLInputElement,
  Omit<InputHTMLAttributes<HTMLInputElement>, 'onChange' | 'value'> & { value: string; onValue: (v: string) => void }
>(function MoneyInput({ value, onValue, className, ...rest }, ref) {
  return (
    <div className={cx('relative min-w-0', className)}>
      <span className="absolute left-3 top-1/2 -translate-y-1/2 text-ink-3 font-semibold" aria-hidden="true">₹</span>
      <TextInput
        ref={ref} inputMode="decimal" {...rest} value={value} className="pl-8 num"
        onChange={(e) => onValue(moneyTyped(e.target.value))}
      />
    </div>
  );
});

export function Switch({
  label, hint, checked, onChange, disabled,
}: { label: ReactNode; hint?: ReactNode; checked: boolean; onChange: (on: boolean) => void; disabled?: boolean }) {
  const id = useId();
  return (
    <div className="flex items-start gap-3 min-w-0">
      <button
        type="button" role="switch" aria-checked={checked} aria-labelledby={`${id}-l`} disabled={disabled}
        aria-describedby={hint ? `${id}-h` : undefined}
        onClick={() => onChange(!checked)}
        className={cx(
          'mt-0.5 h-7 w-12 shrink-0 rounded-full p-0.5 transition-colors cursor-pointer disabled:opacity-50',
          checked ? 'bg-brand-600' : 'bg-line-strong',
        )}
      >
        <span className={cx('block h-6 w-6 rounded-full bg-white shadow transition-transform', checked && 'translate-x-5')} />
      </button>
      <div className="flex flex-col min-w-0">
        <span id={`${id}-l`} className="font-semibold text-ink cursor-pointer" onClick={() => !disabled && onChange(!checked)}>
          {label}
        </span>
        {hint && <span id={`${id}-h`} className="text-sm text-ink-3">{hint}</span>}
      </div>
    </div>
  );
}

export interface ChoiceOption<V> {
  value: V;
  label?: ReactNode;
}

/** A row of buttons of which the chosen one is marked. */
export function Choice<V extends string | number>({
  options, value, onChange, label, disabled,
}: { options: readonly ChoiceOption<V>[]; value: V; onChange: (v: V) => void; label?: string; disabled?: boolean }) {
  return (
    <div role="radiogroup" aria-label={label} className="flex flex-wrap gap-2">
      {options.map((o) => {
        const on = o.value === value;
        return (
          <button
            key={String(o.value)} type="button" role="radio" aria-checked={on} disabled={disabled}
            onClick={() => onChange(o.value)}
            className={cx(
              'h-11 px-4 rounded-xl border font-semibold inline-flex items-center gap-1.5 cursor-pointer disabled:opacity-50',
              on ? 'border-brand-600 bg-brand-50 text-brand-800' : 'border-line-strong bg-surface text-ink-2 hover:bg-canvas',
            )}
          >
            {on && <Check size={16} aria-hidden="true" />}
            {o.label ?? String(o.value)}
          </button>
        );
      })}
    </div>
  );
}

export const selectClass = inputClass + ' cursor-pointer';

/** For a form's box: Enter in one of its text fields submits it, as a form would (our buttons never submit). */
export function enterSubmits(submit: () => void) {
  return (e: React.KeyboardEvent) => {
    const field = e.target as HTMLElement;
    if (e.key !== 'Enter' || e.nativeEvent.isComposing || !(field instanceof HTMLInputElement)) return;
    e.preventDefault();
    submit();
  };
}
