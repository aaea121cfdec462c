// A new purchase bill typed but not saved: kept on each change and given
// back when the entry opens again for the same supplier and kind.
import { dropDraft, keepDraft, readDraft } from '../core/drafts';
import { renewKeys, type EntryLine, type PurchaseKind } from './purchaseEntry';

const NAME = 'purchase';

export interface PurchaseDraft {
  supplierId: number;
  kind: PurchaseKind;
  billNo: string;
  billDate: number;
  lines: EntryLine[];
  discount: string;
  other: string;
  photo: string;
}

/** The kept draft, whoever it is for. */
export const purchaseDraft = (): PurchaseDraft | null => {
  const d = readDraft<PurchaseDraft>(NAME);
  return d && typeof d.supplierId === 'number' && Array.isArray(d.lines) ? d : null;
};

/** The draft for this supplier and kind, its lines keyed afresh for this page. */
export function draftFor(supplierId: number | null, kind: PurchaseKind): PurchaseDraft | null {
  const d = purchaseDraft();
  if (!d || d.supplierId !== supplierId || d.kind !== kind) return null;
  return { ...d, lines: renewKeys(d.lines) };
}

/** Keeps what is typed; a bill with nothing typed keeps nothing, and leaves another supplier's draft alone. */
export function keepPurchaseDraft(d: PurchaseDraft): void {
  if (d.lines.length === 0 && !d.billNo.trim() && !d.photo) {
    dropPurchaseDraft(d.supplierId, d.kind);
    return;
  }
  keepDraft(NAME, d, { ...d, photo: '' });
}

/** Drops the draft of this supplier and kind: saved, or given up with Cancel. */
export function dropPurchaseDraft(supplierId: number | null, kind: PurchaseKind): void {
  const d = purchaseDraft();
  if (d && d.supplierId === supplierId && d.kind === kind) dropDraft(NAME);
}
