// The printer and label settings as the set-up and settings screens edit
// them. Every save sends the whole record as loaded with the change applied.
import { create } from 'zustand';
import { api } from '../core/api';
import type { LabelSettings, PrintSettings, PrinterInfo, PrinterList, ScaleSettings } from '../core/contract';

export type { LabelSettings, PrintSettings, PrinterInfo, ScaleSettings };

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
  saveReceipt: (change: Partial<PrintSettings>) => Promise<void>;
  saveLabel: (change: Partial<LabelSettings>) => Promise<void>;
  saveScale: (change: Partial<ScaleSettings>) => Promise<void>;
}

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
  saveReceipt: async (change) => {
    const had = get().receipt;
    if (!had) return;
    set({ receipt: (await api.savePrintSettings({ ...had, ...change })) as PrintSettings });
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
