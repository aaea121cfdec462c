// The counter-cash dialog against a fake drawer, and the header around it.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from '../core/api';
import { CashDialog } from './CashDialog';
import { summaryRows } from './cash';
import type { ShiftSummary } from '../core/contract';
import { AppHeader } from '../core/nav';
import './group';
import { useToasts } from '../core/problems';

function shiftOf(over: Partial<ShiftSummary> = {}): ShiftSummary {
  const s: ShiftSummary = {
    id: 1, openedAt: new Date(2026, 11, 16, 9, 30).getTime(), closedAt: null, openedBy: 'Ramesh', openingPaise: 0, bills: 0,
    salesPaise: 0, cashSalesPaise: 0, upiCardPaise: 0, udhaarGivenPaise: 0, creditNotePaise: 0, cashRefundsPaise: 0,
    udhaarReceivedPaise: 0, cashInPaise: 0, cashOutPaise: 0, expectedPaise: 0, countedPaise: null, note: '', moves: [], ...over,
  };
  s.expectedPaise = s.openingPaise + s.cashSalesPaise + s.udhaarReceivedPaise + s.cashInPaise - s.cashRefundsPaise - s.cashOutPaise;
  return s;
}

/** A drawer as the core keeps it, with every call written down. */
function fakeDrawer(start: ShiftSummary | null) {
  let open = start;
  const calls: unknown[][] = [];
  installBackend({
    currentShift: async () => {
      calls.push(['current_shift']);
      return open;
    },
    openShift: async (openingPaise) => {
      calls.push(['open_shift', openingPaise]);
      if (open) throw { code: 'invalid', message: 'a shift is already open' };
      return (open = shiftOf({ openingPaise }));
    },
    cashMove: async (kind, amountPaise, note) => {
      calls.push(['cash_move', kind, amountPaise, note]);
      const s = open!;
      const moves = [...s.moves, { id: s.moves.length + 1, at: 1, kind, amountPaise, note }];
      return (open = shiftOf({ ...s, moves, [kind === 'IN' ? 'cashInPaise' : 'cashOutPaise']: (kind === 'IN' ? s.cashInPaise : s.cashOutPaise) + amountPaise }));
    },
    closeShift: async (countedPaise, note) => {
      calls.push(['close_shift', countedPaise, note]);
      const closed = { ...open!, countedPaise, note, closedAt: 2 };
      open = null;
      return closed;
    },
  });
  return { calls };
}

const flush = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

const amountField = () => screen.getByLabelText('Amount') as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

async function openDialog(start: ShiftSummary | null) {
  const drawer = fakeDrawer(start);
  const changed = vi.fn();
  const closed = vi.fn();
  render(<CashDialog onClose={closed} onChanged={changed} />);
  await flush();
  return { ...drawer, changed, closed };
}

afterEach(cleanup);

describe('opening the counter', () => {
  it('opens an empty field with 0 by Enter, and hands the new shift to the header', async () => {
    const { calls, changed } = await openDialog(null);
    expect(screen.getByText('How much cash is in the drawer now? (count it)')).toBeTruthy();
    expect(document.activeElement).toBe(amountField());
    fireEvent.keyDown(amountField(), { key: 'Enter' });
    await flush();
    expect(calls).toContainEqual(['open_shift', 0]);
    expect(changed).toHaveBeenCalledWith(expect.objectContaining({ openingPaise: 0 }));
    expect(screen.getByText('Opened 16 Dec, 9:30 am by Ramesh')).toBeTruthy();
  });

  it('drops a typed comma and reads 1500.50 as ₹1,500.50', async () => {
    const { calls } = await openDialog(null);
    fireEvent.change(amountField(), { target: { value: '1,500.50' } });
    expect(amountField().value).toBe('1500.50');
    fireEvent.click(button('Open counter'));
    await flush();
    expect(calls).toContainEqual(['open_shift', 150_050]);
    expect(screen.getByTestId('shift-summary').textContent).toContain('Should be in drawer₹1,500.50');
  });

  it.each([['5.0.0'], ['8901234567890']])('does not open on %s, no amount, and says so in its own words', async (text) => {
    const { calls } = await openDialog(null);
    fireEvent.change(amountField(), { target: { value: text } });
    expect(button('Open counter').disabled).toBe(true);
    expect(screen.getByRole('alert').textContent).toBe('Type the amount in rupees, like 1500 or 1500.50');
    fireEvent.keyDown(amountField(), { key: 'Enter' });
    await flush();
    expect(calls).not.toContainEqual(['open_shift', expect.anything()]);
  });

  it('shows a refusal as an error toast and keeps the field as typed', async () => {
    const { calls } = await openDialog(null);
    // Another window opened the counter meanwhile.
    await act(async () => {
      await (await import('../core/api')).api.openShift(100);
    });
    fireEvent.change(amountField(), { target: { value: '300' } });
    fireEvent.click(button('Open counter'));
    await flush();
    expect(calls.filter((c) => c[0] === 'open_shift')).toHaveLength(2);
    expect(useToasts.getState().toasts.at(-1)).toMatchObject({ text: 'a shift is already open', tone: 'error' });
    expect(amountField().value).toBe('300');
  });
});

describe('cash in and out', () => {
  it('keeps both buttons off for no amount, records a move and empties the fields', async () => {
    const { calls, changed } = await openDialog(shiftOf({ openingPaise: 150_050 }));
    for (const text of ['', '0', '5.0.0']) {
      fireEvent.change(amountField(), { target: { value: text } });
      expect([button('Cash in').disabled, button('Cash out').disabled]).toEqual([true, true]);
    }
    fireEvent.change(amountField(), { target: { value: '200' } });
    fireEvent.change(screen.getByLabelText('Why? (tea, bank, change…)'), { target: { value: 'tea' } });
    fireEvent.click(button('Cash out'));
    await flush();
    expect(calls).toContainEqual(['cash_move', 'OUT', 20_000, 'tea']);
    // Beyond the drawer the question starts on its safe answer: one more Enter takes nothing out.
    fireEvent.change(amountField(), { target: { value: '5000' } });
    fireEvent.click(button('Cash out'));
    expect(screen.getByRole('alertdialog').textContent).toContain('The drawer should hold only ₹1,300.50');
    expect(document.activeElement?.textContent).toBe('Cancel');
    fireEvent.click(document.activeElement!);
    fireEvent.change(amountField(), { target: { value: '' } });
    expect(changed).toHaveBeenLastCalledWith(expect.objectContaining({ cashOutPaise: 20_000, expectedPaise: 130_050 }));
    expect(amountField().value).toBe('');
    const summary = screen.getByTestId('shift-summary').textContent;
    expect(summary).toContain('Cash taken out−₹200.00');
    expect(summary).toContain('Should be in drawer₹1,300.50');
    expect(screen.getByRole('listitem').textContent).toBe('− tea₹200');
  });
});

describe('closing the counter', () => {
  async function closeWith(expected: ShiftSummary, counted: string) {
    const drawer = await openDialog(expected);
    fireEvent.click(button('Close counter (count cash)'));
    const field = screen.getByLabelText('Counted') as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect(button('Close counter').disabled).toBe(true);
    fireEvent.change(field, { target: { value: counted } });
    fireEvent.click(button('Close counter'));
    await flush();
    return drawer;
  }

  it.each([
    ['0 shows the whole shortfall', '0', 'Cash is short by ₹1,250'],
    ['the expected amount matches', '1250', 'Cash matches exactly'],
    ['₹50 less is short by ₹50', '1200', 'Cash is short by ₹50'],
    ['more is extra', '1300.50', 'Cash is extra by ₹50.50'],
  ])('counting %s', async (_name, counted, banner) => {
    const { changed, closed } = await closeWith(shiftOf({ openingPaise: 100_000, cashSalesPaise: 25_000 }), counted);
    expect(screen.getByRole('status').textContent).toBe(banner);
    expect(changed).toHaveBeenLastCalledWith(null);
    fireEvent.click(button('Done'));
    expect(closed).toHaveBeenCalled();
  });

  it('does not close on text that is no amount', async () => {
    await openDialog(shiftOf());
    fireEvent.click(button('Close counter (count cash)'));
    fireEvent.change(screen.getByLabelText('Counted'), { target: { value: '1..2' } });
    expect(button('Close counter').disabled).toBe(true);
  });
});

describe('the summary rows', () => {
  it('leaves out udhaar paid, cash in, refunds and cash out at 0, and shows them otherwise', () => {
    expect(summaryRows(shiftOf()).map((r) => r.key)).toEqual(['cashOpening', 'cashSales']);
    const all = shiftOf({ udhaarReceivedPaise: 1, cashInPaise: 1, cashRefundsPaise: 1, cashOutPaise: 1 });
    expect(summaryRows(all).map((r) => `${r.sign}${r.key}`)).toEqual([
      'cashOpening', '+cashSales', '+cashUdhaarReceived', '+cashIn', '−cashRefunds', '−cashOut',
    ]);
  });
});

describe('the header around it', () => {
  beforeEach(() => {
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((cb) => {
      cb(0);
      return 0;
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it('reads the shift again on closing and gives the focus back to the scan field', async () => {
    const { calls } = fakeDrawer(shiftOf({ openingPaise: 150_050 }));
    render(
      <>
        <AppHeader onNavigate={() => {}} />
        <input data-scan-target aria-label="scan" />
      </>,
    );
    await flush();
    expect(button('Drawer ₹1,500.50')).toBeTruthy();
    const reads = () => calls.filter((c) => c[0] === 'current_shift').length;
    const before = reads();
    fireEvent.click(button('Drawer ₹1,500.50'));
    await flush();
    fireEvent.change(amountField(), { target: { value: '500' } });
    fireEvent.click(button('Cash in'));
    await flush();
    // The chip follows the dialog's answer at once.
    expect(button('Drawer ₹2,000.50')).toBeTruthy();
    const opened = reads();
    fireEvent.keyDown(amountField(), { key: 'Escape' });
    await flush();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(reads()).toBe(opened + 1);
    expect(opened).toBeGreaterThan(before);
    expect(document.activeElement).toBe(screen.getByLabelText('scan'));
  });
});
