import { useState } from 'react';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Dialog } from './frame';
import { ConfirmDialog } from './ConfirmDialog';
import { focusNextFrame } from './focus';
import { modalOpen } from './modal';

afterEach(cleanup);

const tab = (shift = false) => fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey: shift });
const active = () => (document.activeElement as HTMLElement | null)?.getAttribute('aria-label') ?? document.activeElement?.textContent;

// A page with a dialog that opens a question over itself.
function Page() {
  const [outer, setOuter] = useState(false);
  const [inner, setInner] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOuter(true)}>Open</button>
      {outer && (
        <Dialog title="Outer" onClose={() => setOuter(false)}>
          <input aria-label="amount" />
          <input type="radio" name="mode" aria-label="cash" defaultChecked />
          <input type="radio" name="mode" aria-label="upi" />
          <button type="button" disabled>Off</button>
          <button type="button" onClick={() => setInner(true)}>Ask</button>
        </Dialog>
      )}
      {inner && <ConfirmDialog title="Sure?" yes="Yes" no="No" onYes={() => setInner(false)} onNo={() => setInner(false)} />}
    </>
  );
}

describe('the modal keys', () => {
  it('go round the top box only, close the top box on Escape and give the focus back to each opener', () => {
    render(<Page />);
    const open = screen.getByText('Open');
    open.focus();
    fireEvent.click(open);
    // From the box itself round its stops: the close button, the amount, one radio of the group, Ask; the disabled one is skipped.
    const forward = Array.from({ length: 9 }, () => (tab(), active()));
    expect(forward).toEqual(['Cancel', 'amount', 'cash', 'Ask', 'Cancel', 'amount', 'cash', 'Ask', 'Cancel']);
    tab(true);
    expect(active()).toBe('Ask');
    tab(true);
    expect(active()).toBe('cash');

    const ask = screen.getByText('Ask');
    ask.focus();
    fireEvent.click(ask);
    expect(active()).toBe('Yes');
    expect([0, 1, 2].map(() => (tab(), active()))).toEqual(['No', 'Yes', 'No']);

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Outer' })).toBeTruthy();
    expect(document.activeElement).toBe(ask);

    act(() => {
      fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(open);
  });

  it('brings back a focus that lands behind the box', () => {
    render(<Page />);
    fireEvent.click(screen.getByText('Open'));
    screen.getByText('Open').focus();
    expect(screen.getByRole('dialog').contains(document.activeElement)).toBe(true);
  });

  it('answers from the stack whether a box holds the keys, and a frame later hands the focus only inside it', async () => {
    render(<><input aria-label="scan" /><aside role="dialog" aria-label="Ask"><input aria-label="question" /></aside><Page /></>);
    // A panel that is no modal box leaves the page its keys.
    expect(modalOpen()).toBe(false);
    fireEvent.click(screen.getByText('Open'));
    const amount = screen.getByRole('textbox', { name: 'amount' });
    expect([modalOpen(), modalOpen(amount), modalOpen(screen.getByRole('textbox', { name: 'scan' }))]).toEqual([true, false, true]);
    const frame = () => act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
    focusNextFrame(() => screen.getByRole('textbox', { name: 'scan' }));
    await frame();
    expect(active()).not.toBe('scan');
    screen.getByText('Ask').focus();
    focusNextFrame(() => amount);
    await frame();
    expect(document.activeElement).toBe(amount);
  });
});
