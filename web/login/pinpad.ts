// The counter lock screen's state and its rules, kept apart from the drawing
// so they can be tested without a browser.
import type { CounterUser } from '../core/session';

export const MIN_DIGITS = 4;
export const MAX_DIGITS = 6;

export interface PadState {
  users: CounterUser[];
  selected: CounterUser | null;
  digits: string;
  error: string | null;
  busy: boolean;
}

export const initialPad: PadState = { users: [], selected: null, digits: '', error: null, busy: false };

/** The active users in the order received; the only one is chosen at once. */
export function withUsers(s: PadState, list: CounterUser[]): PadState {
  const users = list.filter((u) => u.isActive);
  return { ...s, users, selected: users.length === 1 ? users[0] : s.selected };
}

export function select(s: PadState, user: CounterUser): PadState {
  return { ...s, selected: user, digits: '', error: null };
}

/** Back to the tiles. */
export function back(s: PadState): PadState {
  return { ...s, selected: null, digits: '', error: null };
}

export function addDigit(s: PadState, d: string): PadState {
  if (!s.selected) return s;
  return { ...s, error: null, digits: s.digits.length < MAX_DIGITS ? s.digits + d : s.digits };
}

export function removeDigit(s: PadState): PadState {
  return { ...s, digits: s.digits.slice(0, -1) };
}

export function canSubmit(s: PadState): boolean {
  return s.selected != null && s.selected.id != null && s.digits.length >= MIN_DIGITS && !s.busy;
}

/** A failed unlock keeps the user and clears the digits. */
export function failed(s: PadState, error: string): PadState {
  return { ...s, error, digits: '', busy: false };
}

/** As many dots as typed, never fewer than four. */
export function dotCount(digits: string): number {
  return Math.max(MIN_DIGITS, digits.length);
}

export function roleKey(role: string): 'roleOwner' | 'roleManager' | 'roleCashier' {
  if (role === 'owner') return 'roleOwner';
  if (role === 'manager') return 'roleManager';
  return 'roleCashier';
}
