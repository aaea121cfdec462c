// The rights presets the front end falls back to. Imports nothing that
// reaches the core, so the browser-only mock may use them too.
import type { Perms } from './records';

export const OWNER_PERMS: Perms = Object.freeze({
  role: 'owner',
  modes: ['CASH', 'UPI', 'UDHAAR'],
  maxDisc: 100,
  returns: true,
  reports: true,
  cost: true,
  inventory: true,
  udhaar: true,
  edits: 'all',
  editMin: 10,
}) as Perms;

/** The rights of a locked counter, as the core gives them. */
export const LOCKED_PERMS: Perms = Object.freeze({
  role: 'cashier',
  modes: [],
  maxDisc: 0,
  returns: false,
  reports: false,
  cost: false,
  inventory: false,
  udhaar: false,
  edits: 'none',
  editMin: 10,
}) as Perms;
