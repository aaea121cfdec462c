import { cleanup, fireEvent, render } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog } from './ConfirmDialog';
import { playTone, ScanReader, useScanner, useShortcuts } from './counter';

/** Key presses with the time each comes, from a starting time. */
function feed(reader: ScanReader, keys: string[], gapMs: number, start = 1000): (string | null)[] {
  return keys.map((k, i) => reader.key({ key: k, ctrlKey: false, altKey: false, metaKey: false }, start + i * gapMs));
}

describe('scanner rule', () => {
  it.each([
    ['a fast 6-character burst with Enter is a scan', [...'123456', 'Enter'], 10, '123456'],
    ['a slow typist is not', [...'123456', 'Enter'], 80, null],
    ['five fast characters are not', [...'12345', 'Enter'], 10, null],
    ['Shift between characters does not break a burst', ['A', 'Shift', 'B', ...'12345', 'Enter'], 10, 'AB12345'],
  ])('%s', (_n, keys, gap, code) => {
    expect(feed(new ScanReader(), keys, gap).at(-1)).toBe(code);
  });

  it('starts afresh after a pause in the burst', () => {
    const r = new ScanReader();
    feed(r, [...'99'], 10, 0);
    expect(feed(r, [...'8901234', 'Enter'], 10, 500).at(-1)).toBe('8901234');
    feed(r, [...'12'], 10, 2000);
    expect(feed(r, [...'3456', 'Enter'], 10, 2100).at(-1)).toBe(null);
  });
});

function Counter({ onScan, onKey }: { onScan: (c: string) => void; onKey: (k: string) => void }) {
  const [text, setText] = useState('');
  useScanner(onScan);
  useShortcuts({ F2: () => onKey('F2'), 'Ctrl+D': () => onKey('Ctrl+D'), Q: () => onKey('Q') });
  return (
    <>
      <input aria-label="field" value={text} onChange={(e) => setText(e.target.value)} />
      <div data-scan-target><input aria-label="search" /></div>
      <span data-testid="state">{text}</span>
    </>
  );
}

describe('counter hooks', () => {
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it('takes a scan typed into a field back out of it and hands it over', () => {
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    const scans: string[] = [];
    const view = render(<Counter onScan={(c) => scans.push(c)} onKey={() => {}} />);
    const field = view.getByLabelText('field') as HTMLInputElement;
    fireEvent.change(field, { target: { value: 'ab' } });
    for (const ch of '123456') {
      now += 5;
      fireEvent.keyDown(field, { key: ch });
      fireEvent.change(field, { target: { value: field.value + ch } });
    }
    now += 5;
    const passed = fireEvent.keyDown(field, { key: 'Enter' });
    expect(passed).toBe(false);
    expect(scans).toEqual(['123456']);
    expect(view.getByTestId('state').textContent).toBe('ab');
  });

  it('leaves a scan in a scan-target field to the field', () => {
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => now);
    const scans: string[] = [];
    const view = render(<Counter onScan={(c) => scans.push(c)} onKey={() => {}} />);
    const search = view.getByLabelText('search');
    for (const k of [...'123456', 'Enter']) {
      now += 5;
      fireEvent.keyDown(search, { key: k });
    }
    expect(scans).toEqual([]);
  });

  it('runs F2 and Ctrl+D inside a text field, but a letter only outside one', () => {
    const keys: string[] = [];
    const view = render(<Counter onScan={() => {}} onKey={(k) => keys.push(k)} />);
    const field = view.getByLabelText('field');
    fireEvent.keyDown(field, { key: 'F2', shiftKey: true });
    fireEvent.keyDown(field, { key: 'd', ctrlKey: true });
    fireEvent.keyDown(field, { key: 'q' });
    fireEvent.keyDown(document.body, { key: 'q' });
    expect(keys).toEqual(['F2', 'Ctrl+D', 'Q']);
  });

  it('plays nothing and raises nothing without a sound device', () => {
    vi.stubGlobal('AudioContext', undefined);
    expect(() => playTone(440, 50, 'sine', 0.1)).not.toThrow();
    vi.unstubAllGlobals();
  });
});

describe('confirm dialog', () => {
  it('puts the focus on yes, and Escape or the backdrop says no', () => {
    const said: string[] = [];
    const view = render(<ConfirmDialog title="Delete this bill?" yes="Delete" no="Keep" onYes={() => said.push('yes')} onNo={() => said.push('no')} />);
    expect(document.activeElement?.textContent).toBe('Delete');
    expect(view.getByRole('alertdialog').getAttribute('aria-labelledby')).toBe(view.getByText('Delete this bill?').id);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(view.getByRole('alertdialog'));
    fireEvent.mouseDown(view.getByRole('alertdialog').parentElement!);
    fireEvent.click(view.getByText('Delete'));
    expect(said).toEqual(['no', 'no', 'yes']);
  });
});
