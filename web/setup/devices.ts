// The printer and label settings as the set-up and settings screens edit
// them. Every save sends the whole record as loaded with the change applied.
import { create } from 'zustand';
import { api } from '../core/api';
import type { LabelSettings, PrintSettings, PrinterInfo, PrinterList, ScaleSettings } from '../core/contract';

export type { LabelSettings, PrintSettings, PrinterInfo, ScaleSettings };

export type ReceiptChange = Partial<PrintSettings> | ((had: PrintSettings) => Partial<PrintSettings>);

interface DevicesState {
  printers: PrinterInfo[];
  /** False when this PC has no printing service to list printers from. */
  printService: boolean;
  receipt: PrintSettings | null;
  label: LabelSettings | null;
  scale: ScaleSettings | null;
  /** Loads the printer list and the records; each failure leaves its value absent. */
  load: (withScale?: boolean) => Promise<void>;
  reloadReceipt: () => Promise<void>;
  /** A change worked out from the record it lands on is given as a function of it. */
  saveReceipt: (change: ReceiptChange) => Promise<void>;
  saveLabel: (change: Partial<LabelSettings>) => Promise<void>;
  saveScale: (change: Partial<ScaleSettings>) => Promise<void>;
}

let receiptSaves: Promise<void> = Promise.resolve();

const orNull = <T,>(p: Promise<unknown>) => p.then((v) => v as T).catch(() => null);

export const useDevices = create<DevicesState>((set, get) => ({
  printers: [],
  printService: true,
  receipt: null,
  label: null,
  scale: null,
  load: async (withScale = false) => {
    const [printers, receipt, label, scale] = await Promise.all([
      orNull<PrinterList>(api.listPrinters()),
      orNull<PrintSettings>(api.printSettings()),
      orNull<LabelSettings>(api.labelSettings()),
      withScale ? orNull<ScaleSettings>(api.scaleSettings()) : Promise.resolve(null),
    ]);
    set({ printers: printers?.printers ?? [], printService: printers?.service ?? true, receipt, label, scale });
  },
  reloadReceipt: async () => {
    set({ receipt: await orNull<PrintSettings>(api.printSettings()) });
  },
  // One save at a time, each on the answer of the one before: two changes
  // made in quick succession (a note left by a click on a switch) both stay.
  saveReceipt: (change) => {
    const run = receiptSaves.then(async () => {
      const had = get().receipt;
      if (!had) return;
      const changed = typeof change === 'function' ? change(had) : change;
      set({ receipt: (await api.savePrintSettings({ ...had, ...changed })) as PrintSettings });
    });
    receiptSaves = run.catch(() => {});
    return run;
  },
  saveLabel: async (change) => {
    const had = get().label;
    if (!had) return;
    set({ label: (await api.saveLabelSettings({ ...had, ...change })) as LabelSettings });
  },
  saveScale: async (change) => {
    const had = get().scale;
    if (!had) return;
    set({ scale: (await api.saveScaleSettings({ ...had, ...change })) as ScaleSettings });
  },
}));

export function printerLabel(p: PrinterInfo, defaultText: string): string {
  return p.isDefault ? `${p.name} (${defaultText})` : p.name;
}
