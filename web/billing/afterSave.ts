// What follows a saved bill at the counter's printer. The receipt print flow
// takes over `print`; until then a cash bill only opens the drawer when the
// print settings ask for it.
import { api } from '../core/api';
import type { SavedBill } from './records';

interface PrinterSetup {
  printer: string;
  drawerOnCash: boolean;
}

export async function afterSave(bill: SavedBill, opts: { print: boolean; cash: boolean }): Promise<void> {
  void bill;
  if (opts.print) return;
  if (!opts.cash) return;
  try {
    const s = (await api.printSettings()) as PrinterSetup;
    if (s.printer && s.drawerOnCash) await api.openDrawer();
  } catch {
    // the drawer is a convenience; the bill is saved
  }
}
