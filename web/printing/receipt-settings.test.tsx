// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import '../core/groups';
import type { PrintSettings } from '../core/contract';
import { useLang } from '../core/i18n';
import { useShop } from '../core/shop';
import { ReceiptPage } from '../settings/DevicePages';
import { useDevices } from '../setup/devices';
import { daysTyped, noteForDays, noteTyped } from './receiptSettings';

const STORED: PrintSettings = {
  printer: 'TVS', paperMm: 80, mode: 'auto', autoPrint: true, drawerOnCash: false, copies: 1, language: 'en',
  showLogo: false, showQr: false, showMrp: false, footerNote: '', exchangeDays: 7,
};
const CLOTHES_7 = 'Exchange within 7 days with tag and bill. No exchange on sale items.';

let stored: PrintSettings;
let sent: PrintSettings[];
let held: (() => void)[];

beforeEach(() => {
  stored = { ...STORED };
  sent = [];
  held = [];
  useLang.setState({ lang: 'en', langChosen: true });
  useShop.setState({ shop: { name: 'Test', businessKind: 'clothes', modulesOn: [], modulesOff: [] } as never });
  useDevices.setState({ receipt: { ...STORED } });
  installBackend({
    // Each save waits until the test lets it through, as a slow disk would.
    savePrintSettings: (s) => new Promise((resolve) => {
      sent.push({ ...(s as PrintSettings) });
      held.push(() => {
        stored = { ...(s as PrintSettings), footerNote: (s as PrintSettings).footerNote.trim() };
        resolve(stored);
      });
    }),
  });
});
afterEach(cleanup);

/** Lets every held save through, one after another as they queue. */
async function settle() {
  for (let i = 0; i < 20; i++) {
    await act(async () => {
      held.splice(0).forEach((go) => go());
      await Promise.resolve();
    });
  }
}

const note = () => document.querySelector('textarea[name=footer-note]') as HTMLTextAreaElement;
const days = () => document.querySelector('input[name=exchange-days]') as HTMLInputElement;

describe('the receipt options and the bill note', () => {
  it('saves every change as the whole record, none lost when they follow each other at once', async () => {
    render(<ReceiptPage />);
    fireEvent.click(screen.getByRole('radio', { name: '2' }));
    fireEvent.change(screen.getByLabelText('Bill language'), { target: { value: 'hi' } });
    for (const name of ['Print the shop logo', 'UPI QR for the amount on udhaar', 'Show MRP and “You saved”']) {
      fireEvent.click(screen.getByRole('switch', { name }));
    }
    // The note is left by a click on the days box: both saves are under way together.
    fireEvent.focus(note());
    fireEvent.change(note(), { target: { value: '  No return\non sale items  ' } });
    fireEvent.blur(note());
    fireEvent.focus(days());
    fireEvent.change(days(), { target: { value: '10' } });
    fireEvent.blur(days());
    await settle();
    expect(sent.every((s) => Object.keys(s).length === Object.keys(STORED).length)).toBe(true);
    expect(stored).toEqual({
      ...STORED, copies: 2, language: 'hi', showLogo: true, showQr: true, showMrp: true,
      footerNote: 'No return on sale items', exchangeDays: 10,
    });
    expect(useDevices.getState().receipt).toEqual(stored);
    expect(note().value).toBe('No return on sale items');
    expect(screen.getByText('Exchange slips give 10 days from the bill date.')).toBeTruthy();
  });

  it('offers the exchange note with sizes and colours, and moves it with the days', async () => {
    render(<ReceiptPage />);
    fireEvent.click(screen.getByRole('button', { name: 'Use the exchange note' }));
    await settle();
    expect(stored.footerNote).toBe(CLOTHES_7);
    fireEvent.focus(days());
    fireEvent.change(days(), { target: { value: '10' } });
    fireEvent.blur(days());
    await settle();
    expect(stored).toMatchObject({ exchangeDays: 10, footerNote: CLOTHES_7.replace('7', '10') });

    act(() => useShop.setState({ shop: { name: 'Test', businessKind: 'kirana', modulesOn: [], modulesOff: [] } as never }));
    expect(screen.queryByRole('button', { name: 'Use the exchange note' })).toBeNull();
  });

  it('keeps what is typed in the note while the record comes back from another save', async () => {
    render(<ReceiptPage />);
    fireEvent.focus(note());
    fireEvent.change(note(), { target: { value: 'Half typed' } });
    await act(async () => useDevices.setState({ receipt: { ...STORED, copies: 3 } }));
    expect(note().value).toBe('Half typed');
  });
});

describe('what the boxes take', () => {
  it('cuts the note at 300 code points and joins its lines', () => {
    const hindi = 'कि'.repeat(200); // two code points a syllable
    expect(Array.from(noteTyped(hindi)).length).toBe(300);
    expect(noteTyped('a\r\nb\nc')).toBe('a b c');
  });

  it.each([['10', '10'], ['91', '90'], ['-5', '5'], ['1a2', '12'], ['', ''], ['007', '0']])('reads days %s as %s', (typed, kept) => {
    expect(daysTyped(typed)).toBe(kept);
  });

  it('moves only an exchange note of the old days, and none to 0 days', () => {
    expect(noteForDays(CLOTHES_7, 'clothes', 7, 15)).toBe(CLOTHES_7.replace('7', '15'));
    expect(noteForDays('Our own rule', 'clothes', 7, 15)).toBe('Our own rule');
    expect(noteForDays(CLOTHES_7, 'clothes', 7, 0)).toBe(CLOTHES_7);
    expect(noteForDays(CLOTHES_7, 'footwear', 7, 15)).toBe(CLOTHES_7);
  });
});
