// The records the report tabs read. The core's come from the contract; the
// business tip waits for the core's tips engine and is typed as it answers.
export type {
  DayTotal, GstSummary, ModeTotal, PnlGroup, ProfitAndLoss, ProfitReport, SalesSummary, SalesmanReportRow,
  SizeReportStyle, StockProfit, StockProfitRow, StockValue,
} from '../core/contract';

/** One business tip: its kind, what it is about, and the facts its text is built from. */
export interface BusinessTip {
  kind: string;
  itemId: number | null;
  customerId: number | null;
  data: Record<string, unknown>;
}
