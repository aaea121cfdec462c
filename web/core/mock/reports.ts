// The report answers of the mock, in the core's records, from the stored
// bills and products. Its own buying prices: profit and loss and stock value
// take 80 % of the current selling price; the stock profit report gives no
// cost to ids that are multiples of 4, 105 % of the price to the other
// multiples of 5 and 80 % to the rest, so that every margin state shows.
import type { PnlGroup, PosterData, ProfitAndLoss, ProfitReport, SavedBill, StockProfit, StockProfitRow, StockValue } from '../contract';
import { dayBoxValue, startOfDay, DAY_MS } from '../days';
import type { MockProduct } from './data';

interface ReportBill extends SavedBill { returnOf?: number }

interface Sums { label: string; count: number; sales: number; cost: number; uncosted: number; costed: boolean }

const NO_CATEGORY = '\u2014';

function dateUnit(span: number): string {
  return span <= 2_678_400_000 ? 'day' : span <= 10_368_000_000 ? 'week' : 'month';
}

function bucket(unit: string, ts: number): [key: string, label: string] {
  const monday = startOfDay(ts) - ((new Date(ts).getDay() + 6) % 7) * DAY_MS;
  const key = dayBoxValue(unit === 'week' ? monday : ts);
  const [y, m, d] = key.split('-');
  if (unit === 'month') return [`${y}-${m}`, `${m}-${Number(y)}`];
  if (unit === 'week') return [key, `Week of ${d}-${m}`];
  return [key, `${d}-${m}-${Number(y)}`];
}

function rows(groups: Map<string, Sums>): PnlGroup[] {
  return [...groups].map(([key, g]): PnlGroup => {
    const salesPaise = Math.round(g.sales), costPaise = Math.round(g.cost), uncostedPaise = Math.round(g.uncosted);
    const costedSales = salesPaise - uncostedPaise;
    const profitPaise = g.costed ? costedSales - costPaise : null;
    return {
      key, label: g.label, count: Math.round(g.count * 1000) / 1000, salesPaise, costPaise, profitPaise,
      marginPct: profitPaise != null && costedSales > 0 ? (profitPaise * 100) / costedSales : null, uncostedPaise,
    };
  }).sort((a, b) => b.salesPaise - a.salesPaise || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
}

export function reportsApi(bills: () => ReportBill[], products: () => MockProduct[], now: () => number) {
  const live = (id: number) => products().find((p) => p.id === id && !p.deleted);

  const profitAndLoss = (fromMs: number, toMs: number): ProfitAndLoss => {
    const to = toMs < 1 ? now() : toMs;
    const unit = dateUnit(to - fromMs);
    const all = bills().filter((b) => !b.extra.deleted);
    const inPeriod = (b: ReportBill) => b.timestamp >= fromMs && b.timestamp < to;
    const sold = all.filter((b) => b.kind === 'sale' && inPeriod(b));
    const maps = { item: new Map<string, Sums>(), category: new Map<string, Sums>(), mode: new Map<string, Sums>(), date: new Map<string, Sums>() };
    const group = (m: Map<string, Sums>, key: string, label: string) => {
      let g = m.get(key);
      if (!g) m.set(key, (g = { label, count: 0, sales: 0, cost: 0, uncosted: 0, costed: false }));
      return g;
    };
    const p: ProfitAndLoss = {
      grossPaise: 0, itemDiscountPaise: 0, billDiscountPaise: 0, returnsPaise: 0, gstPaise: 0, otherPaise: 0, netPaise: 0, uncostedPaise: 0,
      costPaise: 0, profitPaise: 0, marginPct: null, estimatedProfitPaise: 0, coveragePct: 0, collectedPaise: 0, duePaise: 0,
      bills: sold.length, avgBillPaise: 0, itemsSold: 0, dateUnit: unit, byItem: [], byCategory: [], byMode: [], byDate: [],
      lossItems: [], missingCost: [],
    };
    let gross = 0, lineSum = 0, cost = 0, uncosted = 0;
    for (const b of sold) {
      const returned = -all.filter((r) => r.returnOf === b.id && inPeriod(r)).reduce((a, r) => a + r.totalPaise, 0);
      const net = Math.max(0, b.totalPaise - returned);
      const kept = b.totalPaise > 0 ? (b.totalPaise - returned) / b.totalPaise : 0;
      p.netPaise += net;
      p.billDiscountPaise += b.discountPaise;
      p.returnsPaise += returned;
      const due = b.paymentMode === 'UDHAAR' ? b.totalPaise - b.creditPaise - b.extra.paidNowPaise : 0;
      if (due > 0) p.duePaise += due;
      const mode = b.paymentMode || 'CASH';
      const [dateKey, dateLabel] = bucket(unit, b.timestamp);
      const byMode = group(maps.mode, mode, mode), byDate = group(maps.date, dateKey, dateLabel);
      byMode.count += 1;
      byDate.count += 1;
      const lines = b.lines.reduce((a, l) => a + l.totalPaise, 0);
      if (lines <= 0) {
        for (const g of [byMode, byDate]) {
          g.sales += net;
          g.uncosted += net;
        }
        uncosted += net;
        continue;
      }
      for (const l of b.lines) {
        if (l.totalPaise <= 0) continue;
        const item = live(l.productId);
        const buying = item ? item.pricePaise * 0.8 : 0;
        const label = l.variant ? `${l.name} ${l.variant}` : l.name;
        const share = (l.totalPaise * net) / lines;
        const category = item?.category || NO_CATEGORY;
        const byItem = group(maps.item, l.productId > 0 ? `#${l.productId}` : label.toLowerCase(), label);
        const byCategory = group(maps.category, category, category);
        byItem.count += l.qty;
        byCategory.count += l.qty;
        const four = [byItem, byCategory, byMode, byDate];
        for (const g of four) g.sales += share;
        if (buying > 0) {
          const lineCost = kept * l.qty * buying;
          for (const g of four) {
            g.cost += lineCost;
            g.costed = true;
          }
          cost += lineCost;
        } else {
          for (const g of four) g.uncosted += share;
          uncosted += share;
        }
        p.itemsSold += Number.isInteger(l.qty) ? l.qty : 1;
        gross += l.qty * l.pricePaise;
        lineSum += l.totalPaise;
      }
    }
    // A return counts in the period it was made in: one of an earlier sale
    // comes off this period's sales, in its own mode and on its own date.
    for (const r of all.filter((x) => x.kind === 'return' && inPeriod(x) && !sold.some((b) => b.id === x.returnOf))) {
      const back = Math.max(0, -r.totalPaise);
      p.netPaise -= back;
      p.returnsPaise += back;
      const [dateKey, dateLabel] = bucket(unit, r.timestamp);
      for (const g of [group(maps.mode, r.paymentMode || 'CASH', r.paymentMode || 'CASH'), group(maps.date, dateKey, dateLabel)]) {
        g.sales -= back;
        g.uncosted -= back;
      }
      uncosted -= back;
    }
    p.grossPaise = Math.round(gross);
    p.itemDiscountPaise = Math.max(0, p.grossPaise - lineSum);
    p.uncostedPaise = Math.round(uncosted);
    p.costPaise = Math.round(cost);
    const costedSales = p.netPaise - p.uncostedPaise;
    p.profitPaise = costedSales - p.costPaise;
    p.marginPct = costedSales > 0 ? (p.profitPaise * 100) / costedSales : null;
    p.estimatedProfitPaise = p.profitPaise + Math.round((p.uncostedPaise * (p.marginPct ?? 0)) / 100);
    p.coveragePct = p.netPaise > 0 ? (costedSales * 100) / p.netPaise : 0;
    p.collectedPaise = p.netPaise - p.duePaise;
    p.avgBillPaise = p.bills ? Math.trunc(p.netPaise / p.bills) : 0;
    p.otherPaise = p.netPaise - (p.grossPaise - p.itemDiscountPaise - p.billDiscountPaise - p.returnsPaise);
    p.byItem = rows(maps.item);
    p.byCategory = rows(maps.category);
    p.byMode = rows(maps.mode);
    p.byDate = rows(maps.date).sort((a, b) => (a.key < b.key ? -1 : 1));
    p.lossItems = p.byItem.filter((r) => r.profitPaise != null && r.profitPaise < 0)
      .sort((a, b) => (a.profitPaise ?? 0) - (b.profitPaise ?? 0)).slice(0, 8);
    p.missingCost = p.byItem.filter((r) => r.uncostedPaise > 0).sort((a, b) => b.uncostedPaise - a.uncostedPaise);
    return p;
  };

  const stockProfit = (): StockProfit => {
    const lastSale = new Map<number, number>();
    for (const b of bills()) {
      if (b.extra.deleted) continue;
      for (const l of b.lines) lastSale.set(l.productId, Math.max(lastSale.get(l.productId) ?? 0, b.timestamp));
    }
    const out: StockProfit = {
      valuePaise: 0, saleValuePaise: 0, expectedProfitPaise: 0, noCostSaleValuePaise: 0, itemsInStock: 0, byCategory: [], rows: [],
      avgMarginPct: null,
    };
    const categories = new Map<string, [string, number, number]>();
    let priced = 0, costs = 0;
    for (const p of products().filter((x) => !x.deleted)) {
      const costPaise = p.id % 4 === 0 ? 0 : p.id % 5 === 0 ? Math.round(p.pricePaise * 1.05) : Math.round(p.pricePaise * 0.8);
      const price = p.pricePaise;
      const has = price > 0 && costPaise > 0;
      const marginPct = has ? ((price - costPaise) * 100) / price : null;
      const last = lastSale.get(p.id) ?? 0;
      const row: StockProfitRow = {
        id: p.id, name: p.variant ? `${p.name} ${p.variant}` : p.name, category: p.category, unit: p.unit, stock: p.stock,
        trackStock: p.trackStock, pricePaise: price, costPaise, mrpPaise: p.mrpPaise, marginPct, markupPct: has ? ((price - costPaise) * 100) / costPaise : null,
        status: price <= 0 ? 'NO_PRICE' : costPaise <= 0 ? 'NO_COST' : price < costPaise ? 'LOSS' : (marginPct ?? 0) < 10 ? 'LOW' : 'GOOD',
        idleDays: last > 0 ? Math.max(0, Math.trunc((now() - last) / DAY_MS)) : null,
      };
      if (p.trackStock && p.stock > 0) {
        out.itemsInStock += 1;
        const sale = Math.round(price * p.stock);
        if (costPaise <= 0) out.noCostSaleValuePaise += sale;
        else {
          const v = Math.round(costPaise * p.stock);
          out.valuePaise += v;
          out.saleValuePaise += sale;
          const name = p.category || NO_CATEGORY;
          const c = categories.get(name) ?? [name, 0, 0];
          categories.set(name, [name, c[1] + v, c[2] + 1]);
        }
      }
      if (has) {
        priced += price;
        costs += costPaise;
      }
      out.rows.push(row);
    }
    out.expectedProfitPaise = out.saleValuePaise - out.valuePaise;
    out.byCategory = [...categories.values()].sort((a, b) => b[1] - a[1]);
    const byName = (a: string, b: string) => (a.toLowerCase() < b.toLowerCase() ? -1 : a.toLowerCase() > b.toLowerCase() ? 1 : 0);
    out.rows.sort((a, b) => (a.marginPct == null ? 1 : 0) - (b.marginPct == null ? 1 : 0)
      || (a.marginPct != null && b.marginPct != null ? a.marginPct - b.marginPct : byName(a.name, b.name)));
    out.avgMarginPct = priced > 0 ? ((priced - costs) * 100) / priced : null;
    return out;
  };

  const stockValue = (): StockValue => {
    const held = products().filter((p) => !p.deleted && p.trackStock && p.stock > 0);
    return {
      items: held.length, units: held.reduce((a, p) => a + p.stock, 0),
      costPaise: Math.round(held.reduce((a, p) => a + p.stock * p.pricePaise * 0.8, 0)),
      salePaise: Math.round(held.reduce((a, p) => a + p.stock * p.pricePaise, 0)), withoutCost: 0,
    };
  };

  const profitReport = (): ProfitReport => ({ salesPaise: 0, gstPaise: 0, costPaise: 0, profitPaise: 0, linesWithoutCost: 0 });

  // As the core chooses them; the mock's use count is the item's number of bill lines.
  const posterData = (): PosterData => {
    const at = now();
    const live = bills().filter((b) => !b.extra.deleted);
    const month = live.filter((b) => b.timestamp >= at - 30 * DAY_MS);
    const recent = new Map<number, number>(), inMonth = new Set<number>(), uses = new Map<number, number>();
    for (const b of live) for (const l of b.lines) uses.set(l.productId, (uses.get(l.productId) ?? 0) + 1);
    for (const b of month)
      for (const l of b.lines) {
        inMonth.add(l.productId);
        if (b.kind === 'sale' && b.timestamp >= at - 14 * DAY_MS) recent.set(l.productId, (recent.get(l.productId) ?? 0) + l.qty);
      }
    const items = products()
      .filter((p) => !p.deleted && p.name.trim() !== '' && p.pricePaise > 0)
      .map((p) => ({
        id: p.id, name: p.variant ? `${p.name} ${p.variant}` : p.name, category: p.category, pricePaise: p.pricePaise,
        stock: p.stock, minStock: p.minStockAlert, unit: p.unit, useCount: uses.get(p.id) ?? 0,
        soldRecent: recent.get(p.id) ?? 0, soldMonth: inMonth.has(p.id),
      }))
      .sort((a, b) => b.useCount - a.useCount || (a.name.toLowerCase() < b.name.toLowerCase() ? -1 : a.name.toLowerCase() > b.name.toLowerCase() ? 1 : 0))
      .slice(0, 2000);
    const pairs = new Map<string, number>();
    for (const b of month) {
      if (b.kind !== 'sale') continue;
      const ids = [...new Set(b.lines.map((l) => l.productId).filter((id) => id > 0))].sort((x, y) => x - y);
      for (let i = 0; i < ids.length; i++)
        for (let j = i + 1; j < ids.length; j++) pairs.set(`${ids[i]},${ids[j]}`, (pairs.get(`${ids[i]},${ids[j]}`) ?? 0) + 1);
    }
    const combos = [...pairs]
      .filter(([, n]) => n >= 2)
      .map(([key, n]) => [...key.split(',').map(Number), n])
      .sort((x, y) => y[2] - x[2])
      .slice(0, 20);
    return { items, combos };
  };

  return { profitAndLoss, stockProfit, stockValue, profitReport, posterData };
}
