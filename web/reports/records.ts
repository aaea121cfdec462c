// The records the report tabs read, from the contract.
export type {
  BusinessTip, DayTotal, GstSummary, ModeTotal, PnlGroup, ProfitAndLoss, ProfitReport, SalesSummary, SalesmanReportRow,
  SizeReportStyle, StockProfit, StockProfitRow, StockValue,
} from '../core/contract';
