// A khata entry typed into its dialog but not saved: kept on each change and
// given back when the dialog opens again for the same customer.
import { dropDraft, keepDraft, readDraft } from '../core/drafts';

const NAME = 'khata';
type Mode = 'CASH' | 'UPI' | 'OTHER';

export interface KhataDraft {
  customerId: number;
  kind: 'GIVE' | 'TAKE';
  amount: string;
  mode: Mode;
  day: string;
  note: string;
}

export const khataDraft = (): KhataDraft | null => {
  const d = readDraft<KhataDraft>(NAME);
  return d && typeof d.customerId === 'number' && (d.kind === 'GIVE' || d.kind === 'TAKE') ? d : null;
};

export function khataDraftFor(customerId: number, kind: KhataDraft['kind']): KhataDraft | null {
  const d = khataDraft();
  return d && d.customerId === customerId && d.kind === kind ? d : null;
}

/** Keeps what is typed; nothing typed keeps nothing, and leaves another customer's draft alone. */
export function keepKhataDraft(d: KhataDraft): void {
  if (!d.amount.trim() && !d.note.trim()) dropKhataDraft(d.customerId, d.kind);
  else keepDraft(NAME, d);
}

export function dropKhataDraft(customerId: number, kind: KhataDraft['kind']): void {
  if (khataDraftFor(customerId, kind)) dropDraft(NAME);
}
