// The catalogue commands' results: the core's records, and the supplier list
// of a command this build has no body for.
export type { ImportResult, LabelSettings, ProductPage, SheetData, StockEntry } from '../core/contract';

export interface SupplierLite {
  id: number;
  name: string;
}
