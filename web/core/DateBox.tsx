// A date box that reads and takes the day first (19/12/2026) whatever the
// PC's locale: the platform's date box follows the browser's language, which
// on a PC set to US English puts the month first.
import { forwardRef, useEffect, useState, type InputHTMLAttributes } from 'react';
import { DAY_MS, dayBoxValue, dayFromBox, dayFromText, dayText } from './days';
import { useT } from './i18n';
import { cx, inputClass } from './ui';

type Props = Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'min' | 'max' | 'type'> & {
  /** The day held, as YYYY-MM-DD; empty for none. */
  value: string;
  /** Called with each whole day typed or stepped to, within the bounds, and with '' once the box is emptied. */
  onChange: (value: string) => void;
  min?: string;
  max?: string;
  /** The box's whole look; the screens' plain text field when not given. */
  className?: string;
};

const clamp = (v: string, min?: string, max?: string) => (min && v < min ? min : max && v > max ? max : v);

export const DateBox = forwardRef<HTMLInputElement, Props>(function DateBox(
  { value, onChange, min, max, className, onBlur, onKeyDown, onFocus, ...rest }, ref,
) {
  const t = useT();
  const [text, setText] = useState(() => dayText(value));
  const [editing, setEditing] = useState(false);
  // A day set from outside shows at once unless it is what is being typed.
  useEffect(() => {
    if (!editing || dayFromText(text, max) !== value) setText(dayText(value));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [value]);

  const commit = () => {
    setEditing(false);
    if (!text.trim()) return setText(dayText(value));
    const day = dayFromText(text, max);
    if (day == null) return setText(dayText(value));
    const v = clamp(day, min, max);
    setText(dayText(v));
    if (v !== value) onChange(v);
  };
  const step = (days: number) => {
    const from = dayFromBox(value || dayBoxValue(Date.now()));
    if (from == null) return;
    // Noon, so a day of 23 or 25 hours still moves one day.
    const v = clamp(dayBoxValue(from + 12 * 3_600_000 + days * DAY_MS), min, max);
    setText(dayText(v));
    if (v !== value) onChange(v);
  };

  return (
    <input
      ref={ref}
      inputMode="numeric"
      autoComplete="off"
      placeholder={t('dateBoxHint')}
      {...rest}
      className={cx(className ?? inputClass, 'tabular-nums')}
      value={text}
      onFocus={(e) => { setEditing(true); e.target.select(); onFocus?.(e); }}
      onChange={(e) => {
        const typed = e.target.value;
        setText(typed);
        if (!typed.trim()) return onChange('');
        // Only a whole date with its year goes out while typing: "5/3" waits for the year or for leaving the box.
        const day = /\d{4}\s*$/.test(typed) ? dayFromText(typed, max) : null;
        if (day != null && day === clamp(day, min, max) && day !== value) onChange(day);
      }}
      onBlur={(e) => { commit(); onBlur?.(e); }}
      onKeyDown={(e) => {
        if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
          e.preventDefault();
          step(e.key === 'ArrowUp' ? 1 : -1);
          return;
        }
        if (e.key === 'Enter') commit();
        onKeyDown?.(e);
      }}
    />
  );
});
