// The rules of the counter-cash dialog: which view it shows, the rows of a
// shift's summary, and the verdict of a close.
import type { ShiftSummary } from '../core/contract';
import { parseRupees } from '../core/money';

// ₹1,000 crore: no drawer holds more, and the core refuses it.
const MOST_PAISE = 1_000_000_000_000;

/** What an amount field holds: paise, 0 for an empty field, null for text that is no amount (a scanned code is none). */
export function fieldPaise(text: string): number | null {
  if (text.trim() === '') return 0;
  const paise = parseRupees(text);
  return paise !== null && paise <= MOST_PAISE ? paise : null;
}

export type CashView = 'closed' | 'loading' | 'none' | 'closing' | 'open';

/** `shift` is undefined while the first read runs. */
export function cashView(closed: ShiftSummary | null, shift: ShiftSummary | null | undefined, closing: boolean): CashView {
  if (closed) return 'closed';
  if (shift === undefined) return 'loading';
  if (shift === null) return 'none';
  return closing ? 'closing' : 'open';
}

export interface SummaryRow {
  key: string;
  paise: number;
  sign: '' | '+' | '−';
}

/** The rows above the expected amount; the money that came in or went out shows only when there was some. */
export function summaryRows(s: ShiftSummary): SummaryRow[] {
  const rows: SummaryRow[] = [
    { key: 'cashOpening', paise: s.openingPaise, sign: '' },
    { key: 'cashSales', paise: s.cashSalesPaise, sign: '+' },
    { key: 'cashUdhaarReceived', paise: s.udhaarReceivedPaise, sign: '+' },
    { key: 'cashIn', paise: s.cashInPaise, sign: '+' },
    { key: 'cashRefunds', paise: s.cashRefundsPaise, sign: '−' },
    { key: 'cashOut', paise: s.cashOutPaise, sign: '−' },
  ];
  return rows.filter((r, i) => i < 2 || r.paise > 0);
}

/** The banner of a closed shift: its key and the size of the difference. */
export function closeVerdict(s: ShiftSummary): { key: 'cashMatched' | 'cashShortBy' | 'cashExtraBy'; paise: number } {
  const diff = (s.countedPaise ?? 0) - s.expectedPaise;
  if (diff === 0) return { key: 'cashMatched', paise: 0 };
  return { key: diff < 0 ? 'cashShortBy' : 'cashExtraBy', paise: Math.abs(diff) };
}
