import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { DateBox } from './DateBox';
import { useLang } from './i18n';

afterEach(() => { cleanup(); useLang.setState({ lang: 'en' }); });

function Box({ start = '2026-12-19', min, max = '2026-12-19', spy }: { start?: string; min?: string; max?: string; spy: (v: string) => void }) {
  const [v, setV] = useState(start);
  return <DateBox aria-label="day" value={v} min={min} max={max} onChange={(x) => { spy(x); setV(x); }} />;
}

describe('DateBox', () => {
  it('shows and takes the day first, a short day once the box is left', () => {
    const spy = vi.fn();
    const { getByRole } = render(<Box spy={spy} />);
    const box = getByRole('textbox') as HTMLInputElement;
    expect(box.value).toBe('19/12/2026');
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: '5/3/2026' } });
    expect(spy).toHaveBeenLastCalledWith('2026-03-05');
    fireEvent.change(box, { target: { value: '7/3' } });
    expect(spy).toHaveBeenCalledTimes(1);
    fireEvent.blur(box);
    expect(spy).toHaveBeenLastCalledWith('2026-03-07');
    expect(box.value).toBe('07/03/2026');
  });

  it('keeps its day for text that is no day and holds to its bounds', () => {
    const spy = vi.fn();
    const { getByRole } = render(<Box spy={spy} min="2026-12-01" />);
    const box = getByRole('textbox') as HTMLInputElement;
    fireEvent.focus(box);
    fireEvent.change(box, { target: { value: '12/19/2026' } });
    fireEvent.blur(box);
    expect(box.value).toBe('19/12/2026');
    fireEvent.change(box, { target: { value: '20/12/2026' } }); // after the last allowed day
    fireEvent.blur(box);
    expect(box.value).toBe('19/12/2026');
    fireEvent.keyDown(box, { key: 'ArrowDown' });
    expect(spy).toHaveBeenLastCalledWith('2026-12-18');
    fireEvent.keyDown(box, { key: 'ArrowUp' });
    fireEvent.keyDown(box, { key: 'ArrowUp' });
    expect(box.value).toBe('19/12/2026');
    fireEvent.change(box, { target: { value: '' } });
    expect(spy).toHaveBeenLastCalledWith('');
  });

  it('hints the order in the screen language', () => {
    useLang.setState({ lang: 'hi' });
    const { getByRole } = render(<Box spy={vi.fn()} start="" />);
    expect(getByRole('textbox').getAttribute('placeholder')).toBe('दिन/महीना/साल');
  });
});
