// The users section's rules: which command saves a user, the checks made
// before a staff member goes to the cloud, and the staff error texts.
import { api } from '../core/api';
import { cloud } from '../core/cloud';
import { parsePhone } from '../core/phone';
import type { CloudStaffArgs } from '../core/contract';
import type { CounterUser, Perms } from '../core/records';

/** One staff entry of the cloud account, as `staff_sync` takes it. */
export type CloudStaff = Required<CloudStaffArgs>;

/** The shop's staff list in the cloud, as staff_sync takes it. */
export async function readCloudStaff(uid: string): Promise<CloudStaff[]> {
  const docs = await cloud.listDocs(`users/${uid}/staff`);
  return docs.map((d) => {
    const v = d.data;
    return {
      phone: typeof v.phone === 'string' ? v.phone : `+${d.id}`,
      name: typeof v.name === 'string' ? v.name : '',
      status: typeof v.status === 'string' ? v.status : '',
      perms: v.perms && typeof v.perms === 'object' && !Array.isArray(v.perms) ? (v.perms as Record<string, unknown>) : {},
      hasPassword: v.hasPassword === true,
    };
  });
}

/** Brings the counter users in line with the cloud staff list (read when not given); true when that changed something. */
export async function syncStaff(uid: string, staff?: CloudStaff[]): Promise<boolean> {
  return (await api.staffSync(staff ?? (await readCloudStaff(uid)))) === true;
}

/** Only a PC with a staff member among its counter users follows the cloud list. */
export async function syncStaffIfLinked(uid: string): Promise<boolean> {
  const users = await api.listUsers();
  return users.some((u) => u.staffPhone !== '') ? syncStaff(uid) : false;
}

/** An Indian mobile as "98765 43210"; any other number as it is. */
export function formatIndianMobile(phone: string): string {
  const m = /^\+91(\d{10})$/.exec(phone);
  return m ? `${m[1].slice(0, 5)} ${m[1].slice(5)}` : phone;
}

export function cloudEntry(staff: readonly CloudStaff[], phone: string): CloudStaff | undefined {
  return phone ? staff.find((s) => s.phone === phone && s.status !== 'removed') : undefined;
}

export interface UserDraft {
  user: CounterUser | null;
  name: string;
  perms: Perms;
  isActive: boolean;
  pin: string;
  /** The staff number as typed; empty for a user of this PC only. */
  number: string;
  password: string;
}

export type SavePlan =
  | { command: 'save_user'; form: { user: Omit<CounterUser, 'id'> & { id: number | null }; pin: string | null } }
  | { command: 'staff_save'; form: { user: Omit<CounterUser, 'id'> & { id: number | null }; pin: string | null; password: string | null } };

/**
 * The command that saves the draft: a manager or cashier with a staff number
 * goes through the cloud list, every other user is saved on this PC. A
 * failed check answers the "staff:" code the screen shows.
 */
export function planSave(draft: UserDraft, staff: readonly CloudStaff[], online: boolean): SavePlan | { error: string } {
  const owner = draft.user?.perms.role === 'owner';
  const pin = draft.pin === '' ? null : draft.pin;
  const base = { id: draft.user?.id ?? null, name: draft.name, perms: draft.perms, isActive: draft.isActive };
  const typed = draft.number.trim();
  if (owner || typed === '') return { command: 'save_user', form: { user: { ...base, staffPhone: '' }, pin } };
  const known = staff.find((s) => s.phone === typed || s.phone === draft.user?.staffPhone);
  const parsed = known ? null : parsePhone(typed);
  if (!known && !parsed) return { error: 'staff:bad_phone' };
  const phone = known ? known.phone : `+${parsed!.full}`;
  const password = draft.password === '' ? null : draft.password;
  if (!(known?.hasPassword) && Array.from(draft.password).length < 6) return { error: 'staff:password' };
  if (!online) return { error: 'staff:network' };
  return { command: 'staff_save', form: { user: { ...base, staffPhone: phone }, pin, password } };
}

/** The dictionary key of a "staff:" error text, or null for any other text. */
export function staffErrorKey(text: string, known: (key: string) => boolean): string | null {
  if (!text.startsWith('staff:')) return null;
  const key = `staffErr_${text.slice('staff:'.length)}`;
  return known(key) ? key : 'staffErrOther';
}
