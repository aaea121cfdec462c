import { useState } from 'react';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Dialog } from './frame';

afterEach(cleanup);

describe('Dialog', () => {
  // Owners pass a new onClose on every render, and a header clock re-renders
  // them while the dialog is open.
  function Owner({ onClose, tick }: { onClose: (n: number) => void; tick: number }) {
    const [n] = useState(tick);
    return (
      <Dialog title="Log out?" onClose={() => onClose(n + tick)}>
        <button type="button">Stay</button>
        <button type="button">Leave</button>
      </Dialog>
    );
  }

  it('takes the focus when it opens and leaves it where the user moved it on a re-render', () => {
    const closed = vi.fn();
    const view = render(<Owner onClose={closed} tick={0} />);
    expect(document.activeElement?.getAttribute('role')).toBe('dialog');
    const stay = view.getByRole('button', { name: 'Stay' });
    stay.focus();
    act(() => view.rerender(<Owner onClose={closed} tick={1} />));
    expect(document.activeElement).toBe(stay);

    // Escape answers with the onClose of the latest render.
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(closed).toHaveBeenCalledTimes(1);
    expect(closed).toHaveBeenCalledWith(1);
  });

  it('takes Escape before the screen and the dialog body, and keeps it from them', () => {
    const closed = vi.fn();
    const page = vi.fn();
    const body = vi.fn();
    document.addEventListener('keydown', page);
    window.addEventListener('keydown', page);
    const view = render(
      <Dialog title="Cash" onClose={closed}>
        <input aria-label="amount" onKeyDown={(e) => body(e.key)} />
      </Dialog>,
    );
    fireEvent.keyDown(view.getByLabelText('amount'), { key: 'Escape' });
    expect(closed).toHaveBeenCalledTimes(1);
    expect(body).not.toHaveBeenCalled();
    expect(page).not.toHaveBeenCalled();
    // Other keys pass as before.
    fireEvent.keyDown(view.getByLabelText('amount'), { key: 'Enter' });
    expect(body).toHaveBeenCalledWith('Enter');
    expect(page).toHaveBeenCalled();
    document.removeEventListener('keydown', page);
    window.removeEventListener('keydown', page);
  });
});
