// @vitest-environment jsdom
import { createElement } from 'react';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../core/api';
import { useLang } from '../core/i18n';
import { LOCKED_PERMS, OWNER_PERMS, useSession, type CounterUser } from '../core/session';
import { CounterPinPad } from './CounterPinPad';
import './group';
import {
  addDigit, back, canSubmit, dotCount, failed, initialPad, lockoutSeconds, removeDigit, roleKey, secondsLeft, select, waiting,
  withUsers,
} from './pinpad';

const user = (id: number, name: string, role: string, isActive = true): CounterUser => ({
  id, name, perms: { ...OWNER_PERMS, role }, isActive, staffPhone: '',
});
const asha = user(1, 'Asha', 'owner');
const ravi = user(2, 'Ravi', 'cashier');
const off = user(3, 'Gone', 'manager', false);

describe('pin pad rules', () => {
  it('keeps active users in order and picks the only one', () => {
    expect(withUsers(initialPad, [asha, off, ravi]).users).toEqual([asha, ravi]);
    expect(withUsers(initialPad, [asha, off, ravi]).selected).toBeNull();
    expect(withUsers(initialPad, [off, ravi]).selected).toEqual(ravi);
    expect(withUsers(initialPad, []).users).toEqual([]);
  });

  it('takes at most six digits, only with a user chosen', () => {
    expect(addDigit(initialPad, '1')).toBe(initialPad);
    let s = select(initialPad, ravi);
    for (const d of '1234567') s = addDigit(s, d);
    expect(s.digits).toBe('123456');
    expect(dotCount(s.digits)).toBe(6);
    expect(dotCount('')).toBe(4);
    expect(removeDigit(s).digits).toBe('12345');
    expect(removeDigit(select(initialPad, ravi)).digits).toBe('');
  });

  it('submits with four digits, a saved user and no request running', () => {
    let s = select(initialPad, ravi);
    for (const d of '123') s = addDigit(s, d);
    expect(canSubmit(s)).toBe(false);
    s = addDigit(s, '4');
    expect(canSubmit(s)).toBe(true);
    expect(canSubmit({ ...s, busy: true })).toBe(false);
    expect(canSubmit({ ...s, selected: { ...ravi, id: null as unknown as number } })).toBe(false);
  });

  it('a failure clears the digits and keeps the user; a digit clears the error; back returns to the tiles', () => {
    let s = failed({ ...addDigit(select(initialPad, ravi), '9'), busy: true }, 'wrong PIN');
    expect(s).toMatchObject({ selected: ravi, digits: '', error: 'wrong PIN', busy: false });
    s = addDigit(s, '1');
    expect(s.error).toBeNull();
    expect(back(s)).toMatchObject({ selected: null, digits: '', error: null });
  });

  it('counts down the core\'s wait after too many wrong PINs, and takes no PIN meanwhile', () => {
    expect(['too many wrong PINs, wait 30 seconds', 'too many wrong PINs, wait 1 second', 'wrong PIN', 'wait 30 seconds']
      .map(lockoutSeconds)).toEqual([30, 1, null, null]);
    let s = failed(select(initialPad, ravi), 'too many wrong PINs, wait 30 seconds', 1_000);
    expect([s.waitUntil, secondsLeft(s, 1_000), secondsLeft(s, 1_001), secondsLeft(s, 30_999)]).toEqual([31_000, 30, 30, 1]);
    for (const d of '1234') s = addDigit(s, d);
    expect(canSubmit(s, 30_999)).toBe(false);
    // The wait is the PC's, whichever user is chosen next.
    expect(waiting(back(s), 30_999)).toBe(true);
    expect([waiting(s, 31_000), canSubmit(s, 31_000), secondsLeft(s, 31_000)]).toEqual([false, true, 0]);
    expect(failed(s, 'wrong PIN').waitUntil).toBeNull();
  });

  it('names the role line', () => {
    expect(['owner', 'manager', 'cashier', 'Owner', ''].map(roleKey)).toEqual([
      'roleOwner', 'roleManager', 'roleCashier', 'roleCashier', 'roleCashier',
    ]);
  });
});

describe('counter lock screen', () => {
  type Unlock = (id: number, pin: string) => Promise<void>;
  let unlock: ReturnType<typeof vi.fn<Unlock>>;
  beforeEach(() => {
    useLang.setState({ lang: 'en', langChosen: true });
    unlock = vi.fn<Unlock>();
    useSession.setState({ info: { usersEnabled: true, locked: true, user: null, perms: LOCKED_PERMS }, unlock });
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  const show = async (users: CounterUser[]) => {
    vi.spyOn(api, 'listUsers').mockResolvedValue(users);
    render(createElement(CounterPinPad));
    await act(async () => {});
  };
  const key = (k: string) => fireEvent.keyDown(window, { key: k });
  const filled = () => screen.getByTestId('pin-dots').querySelectorAll('[data-filled="true"]').length;

  it('shows tiles of active users and ignores digits there', async () => {
    await show([asha, off, ravi]);
    expect(screen.getByText('Who is billing? Tap your name')).toBeTruthy();
    expect(screen.getByRole('button', { name: /Asha/ }).textContent).toContain('Owner');
    expect(screen.getByRole('button', { name: /Ravi/ }).textContent).toContain('Cashier');
    expect(screen.queryByText('Gone')).toBeNull();
    // The screen opens on the first tile, and on the pad once someone is picked.
    expect(document.activeElement).toBe(screen.getByRole('button', { name: /Asha/ }));
    key('1');
    expect(screen.queryByTestId('pin-dots')).toBeNull();
    // Enter on a focused tile is left to the tile, which the browser then presses.
    expect(fireEvent.keyDown(screen.getByRole('button', { name: /Ravi/ }), { key: 'Enter' })).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: /Ravi/ }));
    expect(screen.getByText('Ravi, type your PIN')).toBeTruthy();
    key('Escape');
    expect(screen.getByTestId('user-tiles')).toBeTruthy();
  });

  it('opens on the pad for the only user; Enter submits with four digits only', async () => {
    unlock.mockRejectedValueOnce({ code: 'invalid', message: 'wrong PIN' }).mockResolvedValueOnce(undefined);
    await show([ravi, off]);
    expect(screen.getByText('Ravi, type your PIN')).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByTestId('pin-dots'));
    for (const d of '123') key(d);
    key('Enter');
    expect(unlock).not.toHaveBeenCalled();
    expect((screen.getByRole('button', { name: 'Open' }) as HTMLButtonElement).disabled).toBe(true);
    for (const d of '4567') key(d);
    expect(filled()).toBe(6);
    await act(async () => key('Enter'));
    expect(unlock).toHaveBeenCalledWith(2, '123456');
    expect(screen.getByRole('alert').textContent).toBe('Wrong PIN');
    expect(filled()).toBe(0);
    expect(screen.getByText('Ravi, type your PIN')).toBeTruthy();

    for (const d of '2222') fireEvent.click(screen.getByRole('button', { name: d }));
    key('Backspace');
    expect(filled()).toBe(3);
    fireEvent.click(screen.getByRole('button', { name: 'Delete digit' }));
    expect(filled()).toBe(2);
    for (const d of '22') key(d);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Open' })));
    expect(unlock).toHaveBeenLastCalledWith(2, '2222');
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByText('Who is billing? Tap your name')).toBeTruthy();
  });
});
