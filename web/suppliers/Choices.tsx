// A row of choice buttons: one of a few values, reachable by Tab and picked with Enter or Space.
import { cx } from '../core/ui';

export function Choices<K extends string>({ label, items, value, onChange }: {
  label: string; items: [K, string][]; value: K; onChange: (k: K) => void;
}) {
  return (
    <div role="radiogroup" aria-label={label} className="flex flex-wrap gap-1.5">
      {items.map(([k, text]) => (
        <button key={k} type="button" role="radio" aria-checked={value === k} onClick={() => onChange(k)}
          className={cx('h-9 rounded-lg border px-3 text-sm font-semibold whitespace-nowrap',
            value === k ? 'border-brand-600 bg-brand-600 text-white' : 'border-line-strong bg-surface text-ink-2 hover:bg-canvas')}>
          {text}
        </button>
      ))}
    </div>
  );
}

/** Enter in a text box of a dialog saves it, as a form would. */
export function enterSaves(e: React.KeyboardEvent, save: () => unknown): void {
  if (e.key === 'Enter' && e.target instanceof HTMLInputElement && !e.nativeEvent.isComposing) {
    e.preventDefault();
    void save();
  }
}
