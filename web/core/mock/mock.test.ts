// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import couponCases from '../../../tests/data/coupon-cases.json';
import { computeBillTotals, type CartLineInput } from '../money';
import { OWNER_PERMS } from '../perms';
import { createMockApi, parseCsvSheet } from './index';

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

async function draftFor(api: ReturnType<typeof createMockApi>, barcode: string, qty: number, mode = 'CASH', customerId: number | null = null) {
  const p = (await api.findByBarcode(barcode))!;
  const line: CartLineInput = { pricePaise: p.pricePaise, qty, discount: p.discount, discountType: p.discountType, gstRate: p.gstRate };
  const totals = computeBillTotals({ lines: [line], billDiscountPaise: 0, gst: { enabled: false, defaultRate: 0, exclusive: false, composition: false, interState: false }, roundOff: true });
  return {
    customerId, lines: [{ productId: p.id, name: p.name, variant: p.variant, pricePaise: p.pricePaise, qty, discount: p.discount, discountType: p.discountType, totalPaise: totals.lineTotals[0] }],
    subtotalPaise: totals.subtotalPaise, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: totals.roundOffPaise,
    totalPaise: totals.payablePaise, paymentMode: mode, cashGivenPaise: 0, salesmanId: null, creditNoteId: null, creditPaise: 0,
    gstLines: [], gstTotals: null, extra: { paidNowPaise: 0, prevDuePaise: 0, billDate: null, gstOff: false, buyerName: '', buyerGstin: '', couponCode: '' },
  };
}

describe('mock backend', () => {
  it('keeps saved bills across a reload, numbering on from the last', async () => {
    const first = createMockApi();
    const a = await first.saveBill(await draftFor(first, '8901000000017', 2));
    expect(a.label).toBe('D1-1');
    const stock = (await first.findByBarcode('8901000000017'))!.stock;
    expect(stock).toBe(38);
    const again = createMockApi();
    expect((await again.listBills({ offset: 0, limit: 0 })).rows.map((b: { label: string }) => b.label)).toEqual(['D1-1']);
    const b = await again.saveBill(await draftFor(again, '8901000000024', 1));
    expect(b.label).toBe('D1-2');
  });

  it('puts the unpaid part of an udhaar bill on the customer', async () => {
    const api = createMockApi();
    const before = (await api.khataBook({ query: '', filter: '', sort: '' })).rows.find((r: { id: number }) => r.id === 1)!.balancePaise;
    const draft = await draftFor(api, '8901000000031', 1, 'UDHAAR', 1);
    await api.saveBill(draft);
    const after = (await api.khataBook({ query: '', filter: '', sort: '' })).rows.find((r: { id: number }) => r.id === 1)!.balancePaise;
    expect(after - before).toBe(draft.totalPaise);
  });

  it('refuses what only the desktop app does with its fixed texts', async () => {
    const api = createMockApi();
    await expect(api.printBillText(1, true)).rejects.toMatchObject({ code: 'invalid', message: 'Printing works in the desktop app' });
    await expect(api.openCustomerDisplay()).rejects.toMatchObject({ message: 'The customer display works in the desktop app' });
    await expect(api.supplierLedger(1)).rejects.toMatchObject({ code: 'not_found', message: 'not found' });
    expect(await api.verifyBills()).toBeNull();
  });

  it('unlocks the first counter user as owner; after a lock a wrong PIN is refused every time', async () => {
    const api = createMockApi();
    await api.saveUser({ user: { id: null, name: 'Owner Ravi', perms: OWNER_PERMS, isActive: true }, pin: '1234' });
    expect(await api.sessionInfo()).toMatchObject({ usersEnabled: true, locked: false, perms: { role: 'owner' } });
    await api.lockCounter();
    for (let i = 0; i < 7; i++) await expect(api.unlockCounter(1, '0000')).rejects.toMatchObject({ message: 'wrong PIN' });
    expect(await api.unlockCounter(1, '1234')).toMatchObject({ locked: false, user: { name: 'Owner Ravi' } });
  });

  it('refuses WhatsApp while off, and in Cloud API mode sends one queued message per status poll', async () => {
    // "Sent today" would start again at midnight between the two polls.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 0, 1, 12, 0));
    const api = createMockApi();
    const msg = (phone: string, dedupeKey: string) => ({ phone, kind: 'custom', body: 'Hi', dedupeKey });
    await expect(api.waEnqueue([msg('919876500011', 'a')])).rejects.toMatchObject({ message: 'automatic WhatsApp is off (Settings → WhatsApp)' });
    const off = await api.waSettings();
    await api.waSaveSettings({ ...off, mode: 'cloud', cloud: { ...off.cloud, phoneNumberId: '123', accessToken: 'secret-token-9876' } });
    expect((await api.waSettings()).cloud.accessToken).toBe('••••9876');
    const out = await api.waEnqueue([msg('919876500011', 'a'), msg('919876500011', 'a'), msg('919876500022', 'b')]);
    expect(out.map((o: { outcome: string }) => o.outcome)).toEqual(['queued', 'duplicate', 'queued']);
    expect((await api.waStatus()).stats).toMatchObject({ queued: 1, sentToday: 1 });
    expect((await api.waStatus()).stats).toMatchObject({ queued: 0, sentToday: 2 });
  });

  it('scores product search by barcode, word starts and barcode parts', async () => {
    const api = createMockApi();
    expect((await api.searchProducts('8901000000062')).map((p: { name: string }) => p.name)).toEqual(['Tea Leaves']);
    expect((await api.searchProducts('cot ku')).map((p: { variant: string }) => p.variant)).toEqual(['M / Blue', 'L / Blue', 'XL / Blue']);
    expect(await api.searchProducts('  ')).toEqual([]);
    expect(await api.searchProducts('toned')).toHaveLength(1);
  });

  it('reads CSV sheets and refuses spreadsheets', async () => {
    expect(parseCsvSheet('\uFEFFtitle\n\nname;price\n"Tea";140\nSalt')).toEqual({ sheet: 'CSV', headers: ['name', 'price'], rows: [['Tea', '140'], ['Salt', '']], totalRows: 2, unvaluedCells: [] });
    const api = createMockApi();
    await expect(api.readSheet(new File(['x'], 'stock.xlsx'))).rejects.toMatchObject({ message: 'Excel files open in the desktop app; use CSV here' });
  });

  it('answers the reports in the core\'s records, costing at its own buying prices', async () => {
    const api = createMockApi();
    const draft = await draftFor(api, '8901000000017', 2);
    await api.saveBill(draft);
    const pnl = await api.profitAndLoss(0, Date.now() + 1000); // a toMs of 0 ends the period at the bill's own moment
    expect(pnl).toMatchObject({ netPaise: draft.totalPaise, bills: 1, itemsSold: 2, dateUnit: 'month', lossItems: [], missingCost: [] });
    expect(pnl.costPaise).toBe(Math.round(draft.lines[0].pricePaise * 0.8 * 2));
    expect(pnl.grossPaise - pnl.itemDiscountPaise - pnl.billDiscountPaise - pnl.returnsPaise + pnl.otherPaise).toBe(pnl.netPaise);
    expect(pnl.byItem[0]).toMatchObject({ key: `#${draft.lines[0].productId}`, count: 2, salesPaise: draft.totalPaise });
    expect(pnl.byMode.map((r) => r.key)).toEqual(['CASH']);

    const stock = await api.stockProfit();
    const statuses = new Set(stock.rows.map((r) => r.status));
    for (const s of ['NO_COST', 'LOSS', 'GOOD']) expect(statuses).toContain(s);
    const noCost = stock.rows.find((r) => r.id % 4 === 0)!;
    expect(noCost).toMatchObject({ costPaise: 0, marginPct: null, markupPct: null, status: 'NO_COST' });
    expect(stock.rows.find((r) => r.id === draft.lines[0].productId)!.idleDays).toBe(0);
    expect(stock.expectedProfitPaise).toBe(stock.saleValuePaise - stock.valuePaise);

    const value = await api.stockValue();
    expect(value).toMatchObject({ items: stock.rows.filter((r) => r.trackStock && r.stock > 0).length, withoutCost: 0 });
    expect(await api.profitReport(0, 0)).toEqual({ salesPaise: 0, gstPaise: 0, costPaise: 0, profitPaise: 0, linesWithoutCost: 0 });
  });

  it('works the poster data out of the stored products and bills', async () => {
    const api = createMockApi();
    const empty = await api.posterData();
    expect(empty.combos).toEqual([]);
    expect(empty.items.every((i) => i.pricePaise > 0 && !i.soldMonth)).toBe(true);
    const milk = await draftFor(api, '8901000000017', 2);
    const tea = await draftFor(api, '8901000000024', 1);
    const both = { ...milk, lines: [...milk.lines, ...tea.lines] };
    await api.saveBill(both);
    await api.saveBill(both);
    const data = await api.posterData();
    const [a, b] = [milk.lines[0].productId, tea.lines[0].productId].sort((x, y) => x - y);
    expect(data.combos).toEqual([[a, b, 2]]);
    expect(data.items[0]).toMatchObject({ id: milk.lines[0].productId, soldRecent: 4, soldMonth: true, useCount: 2 });
  });

  it('takes off what the shared coupon cases take, and refuses a coupon that takes nothing', async () => {
    const api = createMockApi();
    for (const [i, c] of couponCases.entries()) {
      const { code } = await api.couponSave({ ...c.coupon, code: `CASE${i}` });
      const check = api.couponCheck(code, null, c.subtotalPaise);
      if (c.discountPaise > 0) await expect(check, c.name).resolves.toMatchObject({ discountPaise: c.discountPaise });
      else await expect(check, c.name).rejects.toMatchObject({ message: 'nothing to take off this bill' });
    }
  });

  it('opens WhatsApp links in a new tab', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await createMockApi().openWhatsApp('https://wa.me/919876500011?text=hi');
    expect(open).toHaveBeenCalledWith('https://wa.me/919876500011?text=hi', '_blank', 'noopener');
    open.mockRestore();
  });
});
