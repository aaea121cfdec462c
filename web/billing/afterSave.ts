// What follows a saved bill at the counter's printer: the receipt (which
// also pulses the drawer for cash when the print settings ask for it), or,
// without a printout, the drawer alone for a cash bill.
import { api } from '../core/api';
import { printSavedBill } from '../printing/print';
import type { SavedBill } from '../core/records';

interface PrinterSetup {
  printer: string;
  drawerOnCash: boolean;
}

export async function afterSave(bill: SavedBill, opts: { print: boolean; cash: boolean }): Promise<void> {
  if (opts.print) {
    await printSavedBill(bill, { openDrawer: opts.cash });
    return;
  }
  if (!opts.cash) return;
  try {
    const s = (await api.printSettings()) as PrinterSetup;
    if (s.printer && s.drawerOnCash) await api.openDrawer();
  } catch {
    // the drawer is a convenience; the bill is saved
  }
}
