import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import { useLang } from '../core/i18n';
import { OWNER_PERMS } from '../core/perms';
import { useSession } from '../core/session';
import { useShop } from '../core/shop';
import './group';
import '../bills/group';
import '../sync/group';
import { ReportsScreen } from './ReportsScreen';
import { PnlTab } from './PnlTab';
import { StockProfitTab } from './StockTab';
import type { SalesSummary, StockProfitRow } from './records';

const calls: string[] = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
const record = (cmd: string, answer: unknown) => (..._args: unknown[]): Promise<any> => {
  calls.push(cmd);
  return Promise.resolve(answer);
};
const SUMMARY: SalesSummary = {
  bills: 1, salesPaise: 10000, averagePaise: 10000, discountPaise: 0, taxPaise: 0, byMode: [], udhaarGivenPaise: 0,
  udhaarCollectedPaise: 0, topItems: [], daily: [], lowStock: [],
};
const as = (perms: Partial<typeof OWNER_PERMS>) =>
  useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...OWNER_PERMS, ...perms } } });

beforeEach(() => {
  calls.length = 0;
  useLang.setState({ lang: 'en', langChosen: true });
  useShop.setState({ shop: { name: 'Test', setupDone: true, displayOnStart: false, businessKind: 'kirana', modulesOn: [], modulesOff: [] } });
});
afterEach(cleanup);

describe('the reports screen', () => {
  it('gives a user without cost no profit tabs and no profit requests', async () => {
    as({ cost: false });
    installBackend({
      reportSummary: record('report_summary', SUMMARY), salesmanReport: record('salesman_report', []),
      gstSummary: record('gst_summary', { rows: [], billsWithoutDetail: 0 }),
      profitReport: record('profit_report', null), stockValue: record('stock_value', null),
    });
    render(<ReportsScreen />);
    await screen.findByText('₹100.00');
    expect(screen.getAllByRole('tab').map((b) => b.textContent)).toEqual(['Overview', 'Business tips', 'Offer posters']);
    expect(calls.sort()).toEqual(['gst_summary', 'report_summary', 'salesman_report']);
  });

  it('shows IGST in a column of its own only when a row has it', async () => {
    as({});
    installBackend({
      reportSummary: record('report_summary', SUMMARY), salesmanReport: record('salesman_report', []),
      gstSummary: record('gst_summary', { rows: [{ rate: 18, taxablePaise: 10000, taxPaise: 1800, igstPaise: 1800 }], billsWithoutDetail: 0 }),
      profitReport: record('profit_report', { salesPaise: 0, gstPaise: 0, costPaise: 0, profitPaise: 0, linesWithoutCost: 0 }),
      stockValue: record('stock_value', { items: 0, units: 0, costPaise: 0, salePaise: 0, withoutCost: 0 }),
    });
    render(<ReportsScreen />);
    const cell = await screen.findByRole('columnheader', { name: 'IGST' });
    const row = cell.closest('table')!.querySelector('tbody tr')!;
    expect([...row.querySelectorAll('td')].map((td) => td.textContent)).toEqual(['18%', '₹100.00', '₹0.00', '₹0.00', '₹18.00', '₹18.00']);
  });

  it('tells the profit on the sales without their GST, the GST on a line of its own, and no count for what credit notes paid', async () => {
    as({});
    installBackend({
      reportSummary: record('report_summary', {
        ...SUMMARY, salesPaise: 209700, discountPaise: 1000,
        byMode: [{ mode: 'CASH', count: 3, totalPaise: 192200 }, { mode: 'CREDIT_NOTE', count: 0, totalPaise: 17500 }],
      }),
      salesmanReport: record('salesman_report', []),
      gstSummary: record('gst_summary', { rows: [], billsWithoutDetail: 0 }),
      profitReport: record('profit_report', { salesPaise: 177711, gstPaise: 31989, costPaise: 154550, profitPaise: 23161, linesWithoutCost: 0 }),
      stockValue: record('stock_value', { items: 0, units: 0, costPaise: 0, salePaise: 0, withoutCost: 0 }),
    });
    const { container } = render(<ReportsScreen />);
    await screen.findByText('₹2,097.00');
    await waitFor(() => expect(container.querySelector('[data-card="profit"]')).not.toBeNull());
    const card = container.querySelector('[data-card="profit"]')!;
    expect(card.textContent).toContain('Cost ₹1,545.50 of sales ₹1,777.11,');
    expect(card.querySelector('[data-line="gst"]')!.textContent).toBe("GST collected ₹319.89 is the government's: not in the sales");
    expect(container.querySelector('[data-mode="CASH"]')!.textContent).toContain('· 3');
    expect(container.querySelector('[data-mode="CREDIT_NOTE"]')!.textContent).not.toContain('·');
  });
});

describe('stock and profit', () => {
  const row: StockProfitRow = {
    id: 4, name: 'Jam', category: '', unit: 'Pcs', stock: 2, trackStock: true, pricePaise: 10000, costPaise: 0, mrpPaise: 0,
    marginPct: null, markupPct: null, status: 'NO_COST', idleDays: 3,
  };
  const report = { valuePaise: 0, saleValuePaise: 0, expectedProfitPaise: 0, noCostSaleValuePaise: 0, itemsInStock: 1, byCategory: [], rows: [row], avgMarginPct: null };

  it('fixes a price with the buying price left empty as 0', async () => {
    as({});
    const sent: unknown[][] = [];
    installBackend({
      stockProfit: record('stock_profit', report),
      setItemPrices: async (...args: unknown[]) => { sent.push(args); return null; },
    });
    render(<StockProfitTab />);
    fireEvent.click(await screen.findByRole('button', { name: 'Fix prices' }));
    const [buy, sell] = screen.getAllByRole('textbox');
    expect((buy as HTMLInputElement).value).toBe('');
    await waitFor(() => expect(document.activeElement).toBe(buy));
    fireEvent.change(sell, { target: { value: '0' } });
    expect(screen.getByRole('button', { name: 'Save' })).toHaveProperty('disabled', true);
    fireEvent.change(sell, { target: { value: '120' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(sent).toEqual([[4, 0, 12000]]));
  });

  it('refuses a selling price above the MRP before asking the core', async () => {
    as({});
    const sent: unknown[][] = [];
    installBackend({
      stockProfit: record('stock_profit', { ...report, rows: [{ ...row, pricePaise: 2500, mrpPaise: 2700 }] }),
      setItemPrices: async (...args: unknown[]) => { sent.push(args); return null; },
    });
    render(<StockProfitTab />);
    fireEvent.click(await screen.findByRole('button', { name: 'Fix prices' }));
    const [, sell] = screen.getAllByRole('textbox');
    fireEvent.change(sell, { target: { value: '28' } });
    expect(screen.getByRole('alert').textContent).toBe('Price is more than MRP');
    expect(screen.getByRole('button', { name: 'Save' })).toHaveProperty('disabled', true);
    fireEvent.keyDown(sell, { key: 'Enter' });
    fireEvent.change(sell, { target: { value: '27' } });
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(sent).toEqual([[4, 0, 2700]]));
  });

  it('offers no fix without inventory', async () => {
    as({ inventory: false });
    installBackend({ stockProfit: record('stock_profit', report) });
    render(<StockProfitTab />);
    await screen.findByText('Jam');
    expect(screen.queryByRole('button', { name: 'Fix prices' })).toBeNull();
  });
});

describe('the profit-and-loss breakdown', () => {
  it('names the payment modes in the screen language, not by their stored codes', async () => {
    as({});
    useLang.setState({ lang: 'hi', langChosen: true });
    const group = (mode: string, salesPaise: number) => ({
      key: mode, label: mode, count: 1, salesPaise, costPaise: 0, profitPaise: null, marginPct: null, uncostedPaise: salesPaise,
    });
    installBackend({
      profitAndLoss: record('profit_and_loss', {
        grossPaise: 30000, itemDiscountPaise: 0, billDiscountPaise: 0, returnsPaise: 0, gstPaise: 0, otherPaise: 0,
        netPaise: 30000, uncostedPaise: 30000, costPaise: 0, profitPaise: 0, marginPct: null, estimatedProfitPaise: 0,
        coveragePct: 0, collectedPaise: 20000, duePaise: 10000, bills: 3, avgBillPaise: 10000, itemsSold: 3, dateUnit: 'day',
        byItem: [], byCategory: [], byMode: [group('CASH', 15000), group('UDHAAR', 10000), group('ODD', 5000)],
        byDate: [], lossItems: [], missingCost: [],
      }),
    });
    render(<PnlTab />);
    fireEvent.click(await screen.findByRole('button', { name: 'भुगतान' }));
    const cells = [...document.querySelectorAll('[data-table="breakdown"] tbody tr td:first-child')].map((td) => td.textContent);
    expect(cells).toEqual(['नक़द', 'उधार', 'ODD']);
  });
});
