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
  /** After too many wrong PINs: when the core takes PINs again (ms), else null. */
  waitUntil: number | null;
}

export const initialPad: PadState = { users: [], selected: null, digits: '', error: null, busy: false, waitUntil: null };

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

export function canSubmit(s: PadState, now = Date.now()): boolean {
  return s.selected != null && s.selected.id != null && s.digits.length >= MIN_DIGITS && !s.busy && !waiting(s, now);
}

/** The seconds of the core's wait after too many wrong PINs ("… wait 30 seconds"), else null. */
export function lockoutSeconds(error: string): number | null {
  const m = /too many wrong PINs, wait (\d+) seconds?/.exec(error);
  return m ? Number(m[1]) : null;
}

/** A failed unlock keeps the user and clears the digits; a lockout starts its countdown. */
export function failed(s: PadState, error: string, now = Date.now()): PadState {
  const wait = lockoutSeconds(error);
  return { ...s, error, digits: '', busy: false, waitUntil: wait === null ? null : now + wait * 1000 };
}

export function waiting(s: PadState, now = Date.now()): boolean {
  return s.waitUntil !== null && now < s.waitUntil;
}

/** Whole seconds left of the wait, rounded up; 0 when there is none. */
export function secondsLeft(s: PadState, now = Date.now()): number {
  return s.waitUntil === null ? 0 : Math.max(0, Math.ceil((s.waitUntil - now) / 1000));
}

/** The wait is over: the pad takes PINs again and the lockout text goes. */
export function waitOver(s: PadState): PadState {
  return { ...s, waitUntil: null, error: null };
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
