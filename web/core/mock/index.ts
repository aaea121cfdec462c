// The browser-only mock backend: the same methods as the command facade,
// answered from sample data and state kept in the page, so the front end
// runs in a plain browser. Each answer takes its command's contract type.
// Bills and held bills survive a reload through local storage; everything
// else starts again from the sample data.
import type { Api, Backend, BuiltMethod } from '../commands';
import type {
  BillDraftArgs, BillFilterArgs, CommandArgs, BillRow, BillSummary, BillVersion, CatalogItem, Coupon, CouponArgs, CreditNote, CustomerLedger,
  CustomerPage, LoyaltyMember, LoyaltySettings, Offer, Tier,
  GstInvoice, KhataBook, KhataParty, KhataRow, LabelSettings, LedgerEntry, LedgerInputArgs, Perms, PrintSettings, ProductForm, ReturnSource, SaleRule, SavedBill, SavedExtras, ScaleSettings, Scheme, SessionInfo,
  SheetData, ShiftSummary, ShopProfile, StyleDetail, StyleForm, StyleRow,
  DayTotal, ItemSales, ModeTotal, SalesSummary,
} from '../contract';
import { dayBoxValue } from '../days';
import { billLabel, cloudIdFor, cloudIdPrefixes, couponDiscount } from '../money';
import { LOCKED_PERMS, OWNER_PERMS } from '../perms';
import { isMobile } from '../phone';
import { PLACEHOLDER_QR, sampleCustomers, sampleProducts, sampleShop, type MockCustomer, type MockProduct } from './data';
import { growApi } from './grow';
import { reportsApi } from './reports';
import { NO_LINK, waMock } from './wa';

const DEVICE = 'D1';
const BILLS_KEY = 'tv.dev.bills';
const HELD_KEY = 'tv.dev.held';
const OPEN_CART_KEY = 'tv.dev.open-cart';
const DAY = 86_400_000;
// How many of the newest khata entries the customers screen is answered.
const LEDGER_PAGE = 100;

const MANAGER_PRESET: Perms = { ...OWNER_PERMS, role: 'manager', maxDisc: 20, cost: false };
const CASHIER_PRESET: Perms = {
  ...LOCKED_PERMS, role: 'cashier', modes: ['CASH', 'UPI'], maxDisc: 5, udhaar: false, edits: 'own_recent',
};

export class MockError {
  constructor(readonly code: string, readonly message: string) {}
}
const refuse = (message: string, code = 'invalid'): never => {
  throw new MockError(code, message);
};
const notFound = (): never => refuse('not found', 'not_found');

function read(key: string, fallback: string): string {
  try {
    return localStorage.getItem(key) ?? fallback;
  } catch {
    return fallback;
  }
}
function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage closed or full: this page load keeps the change
  }
}

/** Lower case, only a–z, 0–9, Devanagari and single spaces. */
export function normText(s: string): string {
  return String(s ?? '').toLowerCase().replace(/[^a-z0-9\u0900-\u097f ]/g, ' ').replace(/ +/g, ' ').trim();
}

function ean13(twelve: string): string {
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(twelve[i]) * (i % 2 === 0 ? 1 : 3);
  return twelve + ((10 - (sum % 10)) % 10);
}

/** Replaces the entry with the same id, or appends it. */
function upsert<T extends { id: unknown }>(list: T[], item: T): void {
  const at = list.findIndex((x) => x.id === item.id);
  if (at >= 0) list[at] = item;
  else list.push(item);
}

function removeById(list: { id: unknown }[], id: unknown): void {
  const at = list.findIndex((x) => x.id === Number(id));
  if (at >= 0) list.splice(at, 1);
}

const DEFAULT_EXTRAS: SavedExtras = {
  paidNowPaise: 0, prevDueBeforePaise: 0, prevDuePaidPaise: 0, buyerName: '', buyerGstin: '', backDated: false,
  madeBy: '', deleted: false, lineMrps: [], couponCode: '', couponDiscountPaise: 0, pointsEarned: 0, pointsBalance: null,
};

/**
 * The mock's methods: a built command's as the facade has it; one without a
 * body in this build takes any arguments and answers in the mock's own shape.
 */
type Mocked<T> = {
  [K in keyof T]: K extends BuiltMethod ? Api[K] : T[K] extends (...args: never[]) => infer R ? (...args: unknown[]) => R : never;
};
export type MockApi = ReturnType<typeof createMockApi>;

interface MockUser { id: number; name: string; pin: string; perms: Perms; isActive: boolean; staffPhone: string }

/** A stored bill with what the mock keeps beside it: the GST lines, and for a return its sale and quantities. */
interface MockBill extends SavedBill {
  gstLines: BillDraftArgs['gstLines'];
  returnOf?: number;
  returnedQty?: number[];
}

type MockShift = Pick<ShiftSummary, 'id' | 'openedAt' | 'closedAt' | 'openedBy' | 'openingPaise' | 'countedPaise' | 'note' | 'moves'>;
interface MockStyle extends StyleForm { id: number }
interface MockCreditNote extends CreditNote { billId: number }
interface LedgerRow { id: number; customerId: number; kind: string; amountPaise: number; note: string; timestamp: number; billId: number | null }
type MockMember = Required<CommandArgs['loyalty_set_member']>;

const defaultLoyalty = (): LoyaltySettings => ({
  enabled: false, rupeesPerPoint: 100, pointValuePaise: 100, minRedeem: 50, autoEnroll: true, earnOnUdhaar: true,
  maxRedeemPct: 50, expiryMonths: 12, welcomePoints: 0, birthdayPoints: 0, tiersOn: true, tierWindowDays: 365,
  autoSend: { earned: true, welcome: true, tier: true, reward: true },
  messages: { welcome: '', earned: '', redeemed: '', tier: '', reward: '', coupon: '', expiry: '', statement: '' },
  otpWhatsapp: true, otpApi: false,
});

const normaliseCode = (typed: string) => typed.trim().toUpperCase().replaceAll(' ', '');

/** A coupon argument with the core's defaults for what it leaves out. */
const couponFrom = (c: CouponArgs): Coupon => ({
  id: 0, kind: 'percent', percent: 0, flatPaise: 0, maxDiscountPaise: 0, minBillPaise: 0, startsAt: 0,
  endsAt: 0, maxUses: 0, perCustomer: 0, customerId: null, customerName: '', membersOnly: false, minTierId: 0, rewardPoints: 0,
  validDays: 30, parentId: 0, source: 'manual', active: true, createdAt: 0, used: 0, discountGivenPaise: 0,
  ...c, code: normaliseCode(c.code ?? ''), title: [...(c.title ?? '').trim()].slice(0, 80).join(''),
});

export function createMockApi() {
  const now = () => Date.now();
  const shop: ShopProfile = sampleShop();
  const products: MockProduct[] = sampleProducts();
  const extras = new Map<number, Pick<ProductForm, 'sku' | 'purchasePricePaise' | 'hsn' | 'season'>>();
  const customers = sampleCustomers(now());
  const khata: LedgerRow[] = [];
  const reminded = new Map<number, number>();
  let bills: MockBill[] = [];
  try {
    const parsed: unknown = JSON.parse(read(BILLS_KEY, '[]'));
    bills = Array.isArray(parsed) ? parsed.map((b: MockBill) => ({ ...b, extra: b.extra ?? { ...DEFAULT_EXTRAS } })) : [];
  } catch {
    bills = [];
  }
  const versions: (BillVersion & { billId: number })[] = [];
  const creditNotes: MockCreditNote[] = [];
  const users: MockUser[] = [];
  let currentUser: number | null = null;
  const shifts: MockShift[] = [];
  const sales: SaleRule[] = [];
  const schemes: Scheme[] = [];
  const salesmen: { id: number; code: string; name: string; commissionPct: number; isActive: boolean }[] = [];
  const styles: MockStyle[] = [];
  let barcodeCounter = 1;
  let print: PrintSettings = {
    printer: '', paperMm: 80, mode: 'auto', autoPrint: true, drawerOnCash: false, copies: 1, language: 'en',
    showLogo: false, showQr: false, showMrp: false, footerNote: '', exchangeDays: 7,
  };
  let labels: LabelSettings = { printer: '', language: 'tspl', size: '50x25', columns: 1, gapMm: 2, showShop: true, showMrp: true };
  let scale: ScaleSettings = { enabled: false, mode: 'weight' };
  let logo = '';
  let loyalty: LoyaltySettings = defaultLoyalty();
  let tiers: Tier[] = [
    { id: 1, name: 'Silver', minSpendPaise: 0, multiplier: 1, perks: '', color: 'silver' },
    { id: 2, name: 'Gold', minSpendPaise: 1_500_000, multiplier: 1.25, perks: '', color: 'gold' },
    { id: 3, name: 'Platinum', minSpendPaise: 4_000_000, multiplier: 1.5, perks: '', color: 'platinum' },
  ];
  let loyaltyOffers: Offer[] = [];
  let coupons: Coupon[] = [];
  const members = new Map<number, MockMember>();
  let nextId = 1000;
  const newId = () => ++nextId;

  const saveBills = () => write(BILLS_KEY, JSON.stringify(bills));
  const product = (id: number) => products.find((p) => p.id === id && !p.deleted);
  const customer = (id: number) => customers.find((c) => c.id === id);
  const loyaltyCard = (customerId: number): LoyaltyMember => {
    const c = customer(customerId) ?? notFound();
    const status = String(members.get(customerId)?.status ?? 'none');
    const on = loyalty.tiersOn;
    return {
      customerId, name: c.name, phone: c.phone, status, joinedAt: 0, birthday: '', balance: 0, valuePaise: 0,
      spendPaise: 0, tier: on ? tiers[0] ?? null : null, nextTier: on ? tiers[1] ?? null : null,
      toNextPaise: on ? tiers[1]?.minSpendPaise ?? 0 : 0, manualTier: false, expiring: 0, canRedeem: false, lastActivity: 0,
      lifetimePoints: 0,
    };
  };
  const sortedOffers = () => [...loyaltyOffers].sort((a, b) => Number(b.active) - Number(a.active) || b.id - a.id);
  const bill = (id: number) => bills.find((b) => b.id === id) ?? notFound();
  const saleOn = (p: MockProduct): CatalogItem => {
    const t = now();
    const active = sales.filter((s) => s.isActive && s.startsAt <= t && t <= s.endsAt + DAY
      && (!s.category || s.category.toLowerCase() === p.category.toLowerCase())
      && (!s.brand || s.brand.toLowerCase() === p.brand.toLowerCase()));
    const best = active.sort((a, b) => b.pct - a.pct)[0];
    const own = p.discountType === 'PERCENTAGE' ? (p.pricePaise * p.discount) / 100 : Math.min(p.discount, p.pricePaise);
    const item: CatalogItem = {
      id: p.id, name: p.name, variant: p.variant, category: p.category, barcode: p.barcode, pricePaise: p.pricePaise,
      mrpPaise: p.mrpPaise, gstRate: p.gstRate, unit: p.unit, loose: p.loose, stock: p.stock, trackStock: p.trackStock,
      discount: p.discount, discountType: p.discountType, favourite: p.favourite, styleId: p.styleId, size: '', color: '',
      brand: p.brand, sale: '', scanQty: null,
    };
    if (best && (p.pricePaise * best.pct) / 100 > own) {
      return { ...item, discount: best.pct, discountType: 'PERCENTAGE', sale: `${best.name} ${best.pct}%` };
    }
    return item;
  };
  const row = (p: MockProduct) => ({ ...p, ...extras.get(p.id) });
  const productForm = (p: MockProduct): ProductForm => {
    const more = extras.get(p.id);
    return {
      id: p.id, name: p.name, variant: p.variant, category: p.category, barcode: p.barcode, sku: more?.sku ?? '',
      unit: p.unit, pricePaise: p.pricePaise, mrpPaise: p.mrpPaise, purchasePricePaise: more?.purchasePricePaise ?? 0,
      gstRate: p.gstRate, hsn: more?.hsn ?? '', loose: p.loose, trackStock: p.trackStock, stock: p.stock,
      minStockAlert: p.minStockAlert, discount: p.discount, quickItem: p.quickItem, size: '', color: '', brand: p.brand,
      season: more?.season ?? '',
    };
  };
  const lowStock = (p: MockProduct) => p.trackStock && p.stock <= p.minStockAlert;
  const activeUsers = () => users.filter((u) => u.isActive);
  const session = (): SessionInfo => {
    if (activeUsers().length === 0) return { usersEnabled: false, locked: false, user: null, perms: OWNER_PERMS };
    const u = activeUsers().find((x) => x.id === currentUser);
    if (u) return { usersEnabled: true, locked: false, user: publicUser(u), perms: u.perms };
    return { usersEnabled: true, locked: true, user: null, perms: LOCKED_PERMS };
  };
  const publicUser = (u: MockUser) => ({ id: u.id, name: u.name, perms: u.perms, isActive: u.isActive, staffPhone: u.staffPhone });
  const actingName = () => users.find((u) => u.id === currentUser)?.name ?? 'Owner';
  const openShift = () => shifts.find((s) => s.closedAt == null);
  const shiftSummary = (s: MockShift): ShiftSummary => {
    const inShift = bills.filter((b) => !b.extra.deleted && b.timestamp >= s.openedAt && (s.closedAt == null || b.timestamp <= s.closedAt));
    const sum = (f: (b: MockBill) => number) => inShift.reduce((a, b) => a + f(b), 0);
    const cashSales = sum((b) => (b.kind === 'sale' && b.paymentMode === 'CASH' ? b.totalPaise - b.creditPaise : 0));
    const cashRefunds = sum((b) => (b.kind === 'return' && b.paymentMode === 'CASH' ? -b.totalPaise : 0));
    const moveSum = (k: string) => s.moves.filter((m) => m.kind === k).reduce((a, m) => a + m.amountPaise, 0);
    const cashIn = moveSum('IN');
    const cashOut = moveSum('OUT');
    return {
      ...s, bills: inShift.filter((b) => b.kind === 'sale').length, salesPaise: sum((b) => (b.kind === 'sale' ? b.totalPaise : 0)),
      cashSalesPaise: cashSales, upiCardPaise: sum((b) => (b.paymentMode === 'UPI' || b.paymentMode === 'CARD' ? b.totalPaise : 0)),
      udhaarGivenPaise: sum((b) => (b.paymentMode === 'UDHAAR' ? b.totalPaise - b.creditPaise - b.extra.paidNowPaise : 0)),
      creditNotePaise: sum((b) => b.creditPaise), cashRefundsPaise: cashRefunds, udhaarReceivedPaise: 0,
      cashInPaise: cashIn, cashOutPaise: cashOut,
      expectedPaise: s.openingPaise + cashSales - cashRefunds + cashIn - cashOut,
    };
  };
  const reports = reportsApi(() => bills, () => products, now);
  const billsIn = (fromMs: number, toMs: number) =>
    bills.filter((b) => !b.extra.deleted && b.timestamp >= fromMs && (toMs < 1 || b.timestamp < toMs));
  // The core's sales summary: every bill of the period, returns included;
  // a credit note's share under CREDIT_NOTE; the udhaar of the khata.
  const summary = (fromMs: number, toMs: number): SalesSummary => {
    const all = billsIn(fromMs, toMs);
    const salesPaise = all.reduce((a, b) => a + b.totalPaise, 0);
    const count = all.filter((b) => b.kind === 'sale').length;
    const byMode = new Map<string, ModeTotal>();
    const addMode = (mode: string, n: number, paise: number) => {
      const m = byMode.get(mode) ?? { mode, count: 0, totalPaise: 0 };
      m.count += n;
      m.totalPaise += paise;
      byMode.set(mode, m);
    };
    const items = new Map<string, ItemSales>();
    const days = new Map<string, DayTotal>();
    for (const b of all) {
      addMode(b.paymentMode, 1, b.totalPaise - b.creditPaise);
      if (b.creditPaise > 0) addMode('CREDIT_NOTE', 0, b.creditPaise);
      for (const l of b.lines) {
        const key = `${l.name.toLowerCase()}\u0000${l.variant.toLowerCase()}`;
        const it = items.get(key) ?? { name: l.name, variant: l.variant, qty: 0, totalPaise: 0 };
        it.qty += l.qty;
        it.totalPaise += l.totalPaise;
        items.set(key, it);
      }
      const day = dayBoxValue(b.timestamp);
      const d = days.get(day) ?? { day, bills: 0, totalPaise: 0 };
      d.bills += 1;
      d.totalPaise += b.totalPaise;
      days.set(day, d);
    }
    const entries = khata.filter((e) => e.timestamp >= fromMs && (toMs < 1 || e.timestamp < toMs));
    const udhaar = (sign: number) => entries.filter((e) => entrySign(e.kind) === sign).reduce((a, e) => a + e.amountPaise, 0);
    return {
      bills: count, salesPaise, averagePaise: count ? Math.trunc(salesPaise / count) : 0,
      discountPaise: all.reduce((a, b) => a + b.discountPaise + b.lines.reduce((x, l) => x + Math.round(l.pricePaise * l.qty) - l.totalPaise, 0), 0),
      taxPaise: all.reduce((a, b) => a + b.taxPaise, 0),
      byMode: [...byMode.values()].sort((a, b) => b.totalPaise - a.totalPaise),
      udhaarGivenPaise: udhaar(1), udhaarCollectedPaise: udhaar(-1),
      topItems: [...items.values()].sort((a, b) => b.totalPaise - a.totalPaise).slice(0, 10),
      daily: [...days.values()].sort((a, b) => (a.day < b.day ? 1 : -1)).slice(0, 62).reverse(),
      lowStock: products.filter((p) => !p.deleted && lowStock(p))
        .sort((a, b) => a.stock - b.stock || a.name.localeCompare(b.name)).slice(0, 20)
        .map((p) => ({ id: p.id, name: p.name, variant: p.variant, stock: p.stock, unit: p.unit })),
    };
  };
  const dueOf = (b: SavedBill) => (b.paymentMode === 'UDHAAR' ? b.totalPaise - b.creditPaise - b.extra.paidNowPaise : 0);
  // A bill made out to a GST buyer is listed under the buyer, as the core lists it.
  const listedName = (b: MockBill) => b.extra.buyerName || b.customer?.name || '';
  const billRow = (b: MockBill): BillRow => ({
    id: b.id, label: b.label, timestamp: b.timestamp, customerName: listedName(b), itemCount: b.lines.length,
    totalPaise: b.totalPaise, paymentMode: b.paymentMode, kind: b.kind, balancePaise: dueOf(b),
    paidPaise: b.totalPaise - dueOf(b), edited: versions.some((v) => v.billId === b.id && v.kind === 'edit'),
  });
  const billSummary = (filter: BillFilterArgs, prevFrom: number, prevTo: number): BillSummary => {
    const s = summary(filter.fromMs ?? 0, filter.toMs ?? 0);
    const sold = billsIn(filter.fromMs ?? 0, filter.toMs ?? 0).filter((b) => b.kind === 'sale');
    const due = sold.filter((b) => dueOf(b) > 0);
    const biggest = sold.reduce<MockBill | null>((m, b) => (!m || b.totalPaise > m.totalPaise ? b : m), null);
    const returns = billsIn(filter.fromMs ?? 0, filter.toMs ?? 0).filter((b) => b.kind === 'return');
    return {
      bills: s.bills, netPaise: s.salesPaise, collectedPaise: s.salesPaise - due.reduce((a, b) => a + dueOf(b), 0),
      duePaise: due.reduce((a, b) => a + dueOf(b), 0), dueBills: due.length, avgPaise: s.averagePaise,
      discountPaise: sold.reduce((a, b) => a + b.discountPaise, 0), returnsPaise: -returns.reduce((a, b) => a + b.totalPaise, 0),
      itemsSold: s.topItems.reduce((a, i) => a + i.qty, 0), customers: new Set(sold.map((b) => b.customer?.id).filter((id) => id != null)).size,
      biggestId: biggest?.id ?? 0, biggestLabel: biggest?.label ?? '', biggestPaise: biggest?.totalPaise ?? 0,
      topItems: s.topItems, prevPaise: prevFrom > 0 ? summary(prevFrom, prevTo).salesPaise : null,
    };
  };
  const invoiceOf = (b: MockBill): GstInvoice => {
    const at = new Date(b.timestamp);
    const fy = at.getMonth() >= 3 ? at.getFullYear() : at.getFullYear() - 1;
    const number = shop.gstEnabled ? `${DEVICE}/${String(fy).slice(2)}-${String(fy + 1).slice(2)}/${String(b.id).padStart(4, '0')}` : '';
    const lines = (b.gstLines ?? []).map((g) => ({ rate: g.rate, hsn: '', taxablePaise: g.taxablePaise, taxPaise: g.taxPaise }));
    const taxable = lines.reduce((a, l) => a + l.taxablePaise, 0);
    const tax = lines.reduce((a, l) => a + l.taxPaise, 0);
    return {
      bill: b, invoiceNo: number, gstType: shop.gstComposition ? 'COMPOSITION' : 'REGULAR', shopGstin: shop.gstin ?? '',
      buyerName: b.extra.buyerName, buyerGstin: b.extra.buyerGstin, lines,
      totals: { taxablePaise: taxable, cgstPaise: Math.floor(tax / 2), sgstPaise: tax - Math.floor(tax / 2), igstPaise: 0 },
      duePaise: dueOf(b),
    };
  };
  const styleRow = (s: MockStyle): StyleRow => {
    const items = products.filter((p) => p.styleId === s.id && !p.deleted);
    return {
      id: s.id, name: s.name, designNo: s.designNo, brand: s.brand, category: s.category, pricePaise: s.pricePaise,
      mrpPaise: s.mrpPaise, variantCount: items.length, stock: items.reduce((a, p) => a + p.stock, 0),
    };
  };
  const styleDetail = (s: MockStyle): StyleDetail => ({
    style: s,
    variants: products.filter((p) => p.styleId === s.id && !p.deleted).map((p) => {
      const [size = '', color = ''] = p.variant.split(' / ');
      return { itemId: p.id, size, color, barcode: p.barcode, stock: p.stock };
    }),
  });
  const returnSource = (b: MockBill): ReturnSource => {
    const returned = b.lines.map((_l, i) => bills
      .filter((r) => r.kind === 'return' && r.returnOf === b.id)
      .reduce((a, r) => a + (r.returnedQty?.[i] ?? 0), 0));
    const refunded = -bills.filter((r) => r.kind === 'return' && r.returnOf === b.id).reduce((a, r) => a + r.totalPaise, 0);
    return {
      billId: b.id, label: b.label, timestamp: b.timestamp, customer: b.customer, subtotalPaise: b.subtotalPaise,
      totalPaise: b.totalPaise, refundedPaise: refunded,
      lines: b.lines.map((l, i) => ({
        itemId: i, productId: l.productId, name: l.name, variant: l.variant, qty: l.qty, returnedQty: returned[i], totalPaise: l.totalPaise,
      })),
    };
  };
  const editCheck = (id: number): string | null => {
    const b = bills.find((x) => x.id === id);
    if (!b || b.extra.deleted) return 'this bill is deleted';
    if (b.kind === 'return') return "a return can't be changed";
    if (b.paymentMode === 'UDHAAR') {
      return "udhaar bills can't be changed: the amount is in the customer's khata. Make a return or a khata entry instead";
    }
    if (b.creditPaise > 0) return "a bill paid with a credit note can't be changed; make a return instead";
    if (shop.billEditLockMin > 0 && now() - b.timestamp > shop.billEditLockMin * 60_000) {
      return "the shop's time limit for changing bills has passed";
    }
    return null;
  };
  const moveStock = (lines: { productId: number; qty: number }[], sign: number) => {
    for (const l of lines) {
      const p = product(l.productId);
      if (p && p.trackStock) p.stock = Math.round((p.stock - sign * l.qty) * 1000) / 1000;
    }
  };
  const whatsApp = waMock(refuse, newId, (id) => customers.find((c) => c.id === Number(id))?.name ?? '');
  const { enqueue } = whatsApp;
  const creditNoteOf = ({ billId: _b, ...note }: MockCreditNote): CreditNote => note;
  // The khata as the core keeps it: one sign rule, balances moved with each
  // entry, and every change answered with the customer's statement.
  const entrySign = (kind: string) => {
    const k = kind.toUpperCase();
    return k === 'TAKE' || k === 'DEBIT' ? 1 : k === 'GIVE' || k === 'CREDIT' ? -1 : 0;
  };
  const liveCustomer = (id: unknown) => customers.find((c) => c.id === Number(id) && !c.deleted) ?? notFound();
  const party = (c: MockCustomer): KhataParty => ({
    id: c.id, name: c.name, phone: c.phone, balancePaise: c.udhaarPaise, lastVisit: c.lastVisit ?? 0, billCount: c.billCount ?? 0,
  });
  const contains = (q: string) => (c: MockCustomer) => {
    const bare = q.replace(/[%_]/g, '').toLowerCase();
    return c.name.toLowerCase().includes(bare) || c.phone.includes(bare);
  };
  const byVisit = (a: MockCustomer, b: MockCustomer) => (b.lastVisit ?? 0) - (a.lastVisit ?? 0) || b.id - a.id;
  const checkPhone = (phone: string, self = 0) => {
    if (!isMobile(phone)) refuse('enter a 10-digit mobile number');
    if (customers.some((c) => c.phone === phone && c.id !== self)) refuse('a customer with this mobile number already exists', 'conflict');
  };
  // The newest page of entries (back at least to `reachMs`), or every one
  // from `fromMs` on, as the core answers.
  const statement = (id: number, fromMs?: number | null, reachMs?: number): CustomerLedger => {
    const c = customers.find((x) => x.id === id) ?? notFound();
    const all = khata.filter((e) => e.customerId === id).sort((a, b) => a.timestamp - b.timestamp || a.id - b.id);
    const page = all.slice(-LEDGER_PAGE);
    const from = fromMs ?? (reachMs != null && page.length > 0 && page[0].timestamp > reachMs ? reachMs : null);
    const own = from == null ? page : all.filter((e) => e.timestamp >= from);
    const opening = c.udhaarPaise - own.reduce((a, e) => a + entrySign(e.kind) * e.amountPaise, 0);
    let balance = opening;
    const entries: LedgerEntry[] = own.map((e) => {
      balance += entrySign(e.kind) * e.amountPaise;
      return {
        id: e.id, timestamp: e.timestamp, kind: e.kind.toUpperCase(), amountPaise: e.amountPaise, note: e.note,
        billId: e.billId, billLabel: e.billId == null ? '' : billLabel(bills.find((b) => b.id === e.billId)?.cloudId, e.billId, DEVICE),
        balanceAfterPaise: balance,
      };
    });
    // The present run of money owed, walked back from the newest entry.
    let dueFrom = 0;
    let after = c.udhaarPaise;
    for (const e of [...all].reverse()) {
      if (after <= 0) break;
      dueFrom = e.timestamp;
      after -= entrySign(e.kind) * e.amountPaise;
    }
    const paid = all.filter((e) => entrySign(e.kind) < 0).map((e) => e.timestamp);
    const span = paid.length >= 2 ? Math.trunc((paid[paid.length - 1] - paid[0]) / DAY) : 0;
    return {
      customer: party(c), address: c.address, openingPaise: opening, entries: entries.reverse(),
      lastPaidAt: paid[paid.length - 1] ?? 0, dueSince: c.udhaarPaise > 0 ? dueFrom : 0,
      paysEveryDays: paid.length >= 2 ? Math.max(1, Math.trunc(span / (paid.length - 1))) : null,
    };
  };
  const insertCustomer = (name: unknown, phone: unknown): MockCustomer => {
    const n = String(name ?? '').trim();
    const p = String(phone ?? '').trim();
    if (!n) refuse('name is required');
    checkPhone(p);
    const c: MockCustomer = {
      id: customers.reduce((m, x) => Math.max(m, x.id), 0) + 1, name: n, phone: p, address: '', udhaarPaise: 0,
      createdAt: now(), lastVisit: 0, billCount: 0, paidPaise: 0,
    };
    customers.push(c);
    return c;
  };
  const writeEntry = (c: MockCustomer, kind: string, amountPaise: number, note: string, timestamp: number, billId: number | null = null) => {
    khata.push({ id: newId(), customerId: c.id, kind, amountPaise, note, timestamp, billId });
    c.udhaarPaise += entrySign(kind) * amountPaise;
    if (entrySign(kind) < 0) c.paidPaise = (c.paidPaise ?? 0) + amountPaise;
  };
  const checkAmount = (amount: number) => {
    if (!(Number.isInteger(amount) && amount >= 1 && amount <= 1_000_000_000)) refuse('enter an amount above zero');
  };
  const checkDate = (at: number) => {
    if (!(at >= 1 && at <= now() + 60_000)) refuse('pick a date up to today');
  };
  const editable = (id: unknown) => {
    const e = khata.find((x) => x.id === Number(id)) ?? notFound();
    if (e.billId != null && e.billId > 0) refuse('this entry belongs to a bill; change the bill instead');
    return e;
  };
  const addLedgerEntry = (entry: LedgerInputArgs): CustomerLedger => {
    if (entry.kind !== 'GIVE' && entry.kind !== 'TAKE') refuse('unknown entry type');
    checkAmount(entry.amountPaise);
    const c = liveCustomer(entry.customerId);
    if (entry.timestamp != null) checkDate(entry.timestamp);
    const modeText: Record<string, string> = { CASH: 'Cash', UPI: 'UPI', OTHER: 'Other' };
    const label = modeText[entry.mode ?? ''];
    let note = entry.note.trim();
    if (entry.kind === 'TAKE') note ||= 'Udhaar given';
    else note = `${note || 'Payment received'}${label ? ` (${label})` : ''}`;
    writeEntry(c, entry.kind, entry.amountPaise, note, entry.timestamp ?? now());
    c.lastVisit = now();
    return statement(c.id, null, entry.timestamp ?? now());
  };
  const api = {
    // shop display and application
    setDisplayOnStart: async (on) => {
      shop.displayOnStart = on === true;
      return null;
    },
    openCustomerDisplay: async () => refuse('The customer display works in the desktop app'),
    closeCustomerDisplay: async () => null,
    displayUpdate: async () => null,
    // counter users
    thisPc: async () => ({ phone: '', shopName: '', deviceCode: '', bills: 0, lastBillAt: 0, linkedAt: 0 }),
    pcShops: async () => [],
    sessionInfo: async () => session(),
    auditLog: async () => [],
    unlockCounter: async (id, pin) => {
      const u = activeUsers().find((x) => x.id === Number(id));
      if (!u || u.pin !== String(pin)) refuse('wrong PIN');
      currentUser = u!.id;
      return session();
    },
    lockCounter: async () => {
      currentUser = null;
      return null;
    },
    listUsers: async () => users.map(publicUser),
    saveUser: async ({ user: form, pin }) => {
      if (session().perms.role !== 'owner') refuse('not allowed for you: counter users. Ask the owner');
      const first = users.length === 0;
      const existing = users.find((u) => u.id === form.id);
      const perms = first || existing?.perms.role === 'owner' ? OWNER_PERMS : { ...OWNER_PERMS, ...form.perms };
      if (existing) {
        Object.assign(existing, { name: form.name, perms, isActive: form.isActive, staffPhone: form.staffPhone ?? '' });
        if (pin) existing.pin = String(pin);
        return publicUser(existing);
      }
      const u: MockUser = {
        id: users.length + 1, name: String(form.name ?? ''), pin: String(pin ?? ''), perms,
        isActive: form.isActive, staffPhone: form.staffPhone ?? '',
      };
      users.push(u);
      if (first) currentUser = u.id;
      return publicUser(u);
    },
    userPresets: async () => [MANAGER_PRESET, CASHIER_PRESET],
    // shop setup, shifts and GST
    shop: async () => ({ ...shop }),
    setBusinessType: async (kind) => {
      shop.businessType = kind;
      return null;
    },
    setBusinessProfile: async (kind, on, off) => {
      Object.assign(shop, { businessKind: kind, businessKindSet: true, modulesOn: on ?? [], modulesOff: off ?? [] });
      return null;
    },
    finishSetup: async () => {
      shop.setupDone = true;
      return null;
    },
    gstParties: async () => [],
    setDailyTarget: async (paise) => {
      shop.dailyTargetPaise = Number(paise) || 0;
      return null;
    },
    setUpiId: async (upiId) => {
      shop.upiId = String(upiId ?? '').trim();
      return null;
    },
    upiQr: async () => '',
    billInvoice: async (billId) => invoiceOf(bill(Number(billId))),
    setInvoiceBuyer: async (billId, name, gstin) => {
      const b = bill(Number(billId));
      b.extra.buyerName = name;
      b.extra.buyerGstin = gstin;
      saveBills();
      return invoiceOf(b);
    },
    gstSummary: async () => ({ rows: [], billsWithoutDetail: 0 }),
    currentShift: async () => {
      const s = openShift();
      return s ? shiftSummary(s) : null;
    },
    openShift: async (openingPaise) => {
      if (!session().perms.modes.includes('CASH')) refuse('not allowed for you: the cash drawer. Ask the owner');
      if (Number(openingPaise) < 0) refuse("opening cash can't be negative");
      if (openShift()) refuse('a shift is already open');
      const s: MockShift = { id: shifts.length + 1, openedAt: now(), closedAt: null, openedBy: actingName(), openingPaise: Number(openingPaise) || 0, countedPaise: null, note: '', moves: [] };
      shifts.push(s);
      return shiftSummary(s);
    },
    cashMove: async (kind, amountPaise, note) => {
      if (!session().perms.modes.includes('CASH')) refuse('not allowed for you: the cash drawer. Ask the owner');
      const s = openShift() ?? refuse('open the shift first');
      if ((kind !== 'IN' && kind !== 'OUT') || !(Number(amountPaise) >= 1)) refuse('enter the amount');
      s.moves.push({ id: s.moves.length + 1, at: now(), kind, amountPaise: Number(amountPaise), note: String(note ?? '') });
      return shiftSummary(s);
    },
    closeShift: async (countedPaise, note) => {
      if (!session().perms.modes.includes('CASH')) refuse('not allowed for you: the cash drawer. Ask the owner');
      const s = openShift() ?? refuse('no shift is open');
      if (Number(countedPaise) < 0) refuse("counted cash can't be negative");
      Object.assign(s, { closedAt: now(), countedPaise: Number(countedPaise), note: String(note ?? '') });
      return shiftSummary(s);
    },
    recentShifts: async () => shifts.slice().reverse().map(shiftSummary),
    shopLogo: async () => logo,
    updateShop: async ({ gstType, ...form }) => {
      Object.assign(shop, form, { gstEnabled: gstType !== '', gstComposition: gstType === 'COMPOSITION' });
      return { ...shop };
    },
    setShopLogo: async (dataUrl) => {
      logo = String(dataUrl ?? '');
      return null;
    },
    listSalesmen: async (includeInactive) => salesmen.filter((s) => includeInactive || s.isActive),
    saveSalesman: async (s) => {
      const code = String(s?.code ?? '').trim().toUpperCase();
      const name = String(s?.name ?? '').trim();
      if (!code || !name) refuse('code and name are required');
      if (salesmen.some((x) => x.isActive && x.code === code && x.id !== s.id)) refuse(`code ${code} is already used`, 'conflict');
      const existing = salesmen.find((x) => x.id === s.id);
      const saved = existing ?? { id: salesmen.length + 1, code, name, commissionPct: 0, isActive: true };
      Object.assign(saved, { commissionPct: s.commissionPct, isActive: s.isActive, code, name });
      if (!existing) salesmen.push(saved);
      return saved;
    },
    salesmanReport: async () => [],
    // catalog and stock
    findByBarcode: async (code) => {
      const p = products.find((x) => !x.deleted && x.barcode === String(code));
      return p ? saleOn(p) : null;
    },
    searchProducts: async (query, limit) => {
      const q = normText(String(query ?? ''));
      if (!q) return [];
      const words = q.split(' ');
      const scored = products.filter((p) => !p.deleted).map((p) => {
        const nameWords = normText(`${p.name} ${p.variant}`).split(' ');
        let score = 0;
        if (p.barcode === q) score = 100;
        else if (words.every((w) => nameWords.some((n) => n.startsWith(w)))) score = nameWords[0].startsWith(words[0]) ? 50 : 30;
        else if (p.barcode.includes(q)) score = 5;
        return { p, score };
      }).filter((x) => x.score > 0);
      scored.sort((a, b) => b.score - a.score || a.p.name.localeCompare(b.p.name));
      return scored.slice(0, Number(limit ?? 8)).map((x) => saleOn(x.p));
    },
    favourites: async () => products.filter((p) => p.favourite && !p.deleted).map(saleOn),
    quickItems: async (tab, category, offset, limit) => {
      const rows = products.filter((p) => !p.deleted && (tab !== 'fav' || p.favourite) && (tab === 'fav' || !category || p.category === category));
      return { items: rows.slice(Number(offset) || 0, (Number(offset) || 0) + (Number(limit) || 60)).map(saleOn), total: rows.length };
    },
    setFavourite: async (id, on) => {
      const p = products.find((x) => x.id === id);
      if (p) p.favourite = on === true;
      return null;
    },
    orderFavourites: async () => null,
    listProducts: async (filter) => {
      const q = normText(filter.query ?? '');
      let rows = products.filter((p) => !p.deleted)
        .filter((p) => !q || normText(`${p.name} ${p.variant} ${p.barcode}`).includes(q))
        .filter((p) => !filter.category || p.category === filter.category)
        .filter((p) => !filter.lowStock || lowStock(p));
      rows = rows.sort((a, b) => a.name.localeCompare(b.name) || a.variant.localeCompare(b.variant));
      const limit = Number(filter.limit) > 0 ? Math.min(500, Number(filter.limit)) : 100;
      const offset = Math.max(0, Number(filter.offset) || 0);
      return {
        rows: rows.slice(offset, offset + limit).map(row), total: rows.length,
        lowStockCount: products.filter((p) => !p.deleted && lowStock(p)).length,
      };
    },
    productCategories: async () => [...new Set(products.filter((p) => !p.deleted).map((p) => p.category))].sort(),
    getProduct: async (id) => productForm(product(Number(id)) ?? notFound()),
    saveProduct: async (input) => {
      const name = String(input?.name ?? '').trim();
      if (!name) refuse('product name is required');
      if (input.barcode && products.some((p) => !p.deleted && p.barcode === input.barcode && p.id !== input.id)) {
        refuse('this barcode is already used by another product', 'conflict');
      }
      const { sku, purchasePricePaise, hsn, season = '', id, gstRate, size: _size, color: _color, brand = '', ...rest } = input;
      const facts = { ...rest, brand, gstRate: gstRate ?? 0, name };
      let p = id ? product(Number(id)) : undefined;
      if (p) Object.assign(p, facts);
      else {
        p = { ...sampleProducts()[0], favourite: false, discountType: 'PERCENTAGE', styleId: null, ...facts, id: products.length + 1, deleted: false };
        products.push(p);
      }
      extras.set(p.id, { sku, purchasePricePaise, hsn, season });
      return productForm(p);
    },
    deleteProduct: async (id) => {
      (product(Number(id)) ?? notFound()).deleted = true;
      return null;
    },
    adjustStock: async (change) => {
      const p = product(Number(change.productId)) ?? notFound();
      const qty = Number(change.qty) || 0;
      p.stock = change.mode === 'SET' ? qty : Math.round((p.stock + qty) * 1000) / 1000;
      p.trackStock = true;
      return p.stock;
    },
    nextBarcode: async () => ean13(`20${String(barcodeCounter++).padStart(10, '0')}`),
    assignBarcodes: async (ids) => {
      const made: [number, string][] = [];
      for (const id of ids ?? []) {
        const p = product(Number(id));
        if (p && !p.barcode) {
          p.barcode = ean13(`20${String(barcodeCounter++).padStart(10, '0')}`);
          made.push([p.id, p.barcode]);
        }
      }
      return made;
    },
    listStyles: async (query) => {
      const q = normText(String(query ?? ''));
      return styles.filter((s) => !q || normText(`${s.name} ${s.designNo}`).includes(q)).map(styleRow);
    },
    styleProducts: async (styleId) => products.filter((p) => p.styleId === Number(styleId) && !p.deleted).map(saleOn),
    getStyle: async (id) => styleDetail(styles.find((s) => s.id === Number(id)) ?? notFound()),
    saveStyle: async (style) => {
      const sizes: string[] = style.sizes?.length ? style.sizes : [''];
      const colours: string[] = style.colors?.length ? style.colors : [''];
      let name = String(style.name ?? '').trim();
      if (style.designNo && !name.includes(style.designNo)) name = `${name} ${style.designNo}`.trim();
      const id = style.id ?? styles.length + 1;
      const saved: MockStyle = { ...style, gstRate: style.gstRate ?? null, id, name };
      styles.splice(styles.findIndex((s) => s.id === id) >>> 0, styles.some((s) => s.id === id) ? 1 : 0, saved);
      const wanted = new Set<string>();
      for (const size of sizes) {
        for (const colour of colours) {
          const variant = [size, colour].filter(Boolean).join(' / ');
          wanted.add(variant);
          if (!products.some((p) => p.styleId === id && p.variant === variant && !p.deleted)) {
            products.push({
              ...sampleProducts()[23], id: products.length + 1, name, variant, category: style.category ?? 'Clothing',
              barcode: ean13(`20${String(barcodeCounter++).padStart(10, '0')}`), stock: 0, pricePaise: Number(style.pricePaise) || 0,
              mrpPaise: Number(style.mrpPaise) || 0, styleId: id, favourite: false, quickItem: false,
            });
          }
        }
      }
      for (const p of products) if (p.styleId === id && !wanted.has(p.variant) && p.stock <= 0) p.deleted = true;
      return styleDetail(saved);
    },
    deleteStyle: async (id) => {
      const at = styles.findIndex((s) => s.id === Number(id));
      if (at < 0) notFound();
      styles.splice(at, 1);
      return null;
    },
    styleStockIn: async (cells) => {
      let changed = 0;
      for (const c of cells ?? []) {
        const p = product(Number(c.itemId));
        if (p && Number(c.qty) > 0) {
          p.stock += Number(c.qty);
          changed++;
        }
      }
      return changed;
    },
    readSheet: async (file) => {
      const name = (file as File).name ?? 'file.xlsx';
      if (!/\.(csv|txt)$/i.test(name)) refuse('Excel files open in the desktop app; use CSV here');
      return parseCsvSheet(await file.text());
    },
    importProducts: async (rows, updateExisting) => {
      const result = { added: 0, updated: 0, skipped: [] as { row: number; reason: string }[] };
      (rows ?? []).forEach((r, i) => {
        const name = String(r.name ?? '').trim();
        if (!name) {
          result.skipped.push({ row: i + 1, reason: 'no product name' });
          return;
        }
        const match = products.find((p) => !p.deleted && ((r.barcode && p.barcode === r.barcode)
          || (p.name === name && p.variant === String(r.variant ?? ''))));
        if (match) {
          if (updateExisting === false) return;
          match.pricePaise = Number(r.pricePaise) || match.pricePaise;
          if (r.stock != null) match.stock = Number(r.stock);
          result.updated++;
        } else {
          products.push({
            ...sampleProducts()[0], id: products.length + 1, name, variant: String(r.variant ?? ''), barcode: String(r.barcode ?? ''),
            category: String(r.category ?? ''), pricePaise: Number(r.pricePaise) || 0, mrpPaise: Number(r.mrpPaise) || 0,
            stock: Number(r.stock) || 0, trackStock: r.stock != null, favourite: false, quickItem: false,
          });
          result.added++;
        }
      });
      return result;
    },
    saveImportSample: async () => refuse('The sample sheet is saved by the desktop app'),
    exportProducts: async () => 'Documents\\Tavrelon\\Tavrelon_Items_Export.csv (preview: not saved)',
    stockHistory: async () => [],
    sizeReport: async () => [],
    // billing
    saveBill: async (draft) => {
      const id = bills.reduce((m, b) => Math.max(m, b.id), 0) + 1;
      const cloudId = cloudIdFor(cloudIdPrefixes.bill, DEVICE, id) ?? '';
      const ex = draft.extra;
      const cust = draft.customerId != null ? customer(Number(draft.customerId)) : undefined;
      const prevDue = Number(ex?.prevDuePaise) || 0;
      const paidNow = Number(ex?.paidNowPaise) || 0;
      const creditPaise = draft.creditPaise ?? 0;
      if (cust && prevDue > cust.udhaarPaise) refuse('previous due is more than the customer owes');
      if (cust) {
        const unpaid = draft.paymentMode === 'UDHAAR' ? draft.totalPaise - creditPaise - paidNow : 0;
        if (unpaid > 0) writeEntry(cust, 'TAKE', unpaid, 'Bill', now(), id);
        if (prevDue !== 0) writeEntry(cust, 'GIVE', prevDue, 'Previous due', now(), id);
        cust.billCount = (cust.billCount ?? 0) + 1;
        cust.lastVisit = now();
      }
      const timestamp = ex?.billDate ?? now();
      const saved: MockBill = {
        id, cloudId, label: billLabel(cloudId, id, DEVICE), timestamp, kind: 'sale',
        subtotalPaise: draft.subtotalPaise, discountPaise: draft.discountPaise, taxPaise: draft.taxPaise,
        roundOffPaise: draft.roundOffPaise, totalPaise: draft.totalPaise, paymentMode: draft.paymentMode,
        cashGivenPaise: draft.paymentMode === 'CASH' ? Math.max(draft.cashGivenPaise ?? 0, draft.totalPaise - creditPaise) : 0,
        creditPaise, creditNote: '', salesman: '',
        customer: cust ? { id: cust.id, name: cust.name, phone: cust.phone, udhaarPaise: cust.udhaarPaise } : null,
        lines: draft.lines ?? [], gstLines: draft.gstLines ?? [],
        extra: {
          ...DEFAULT_EXTRAS, paidNowPaise: draft.paymentMode === 'UDHAAR' ? paidNow : 0, prevDueBeforePaise: prevDue,
          prevDuePaidPaise: prevDue, buyerName: ex?.buyerName ?? '', buyerGstin: ex?.buyerGstin ?? '',
          couponCode: ex?.couponCode ?? '', couponDiscountPaise: ex?.couponDiscountPaise ?? 0,
          backDated: now() - timestamp > 600_000, madeBy: actingName(),
          lineMrps: (draft.lines ?? []).map((l) => product(l.productId)?.mrpPaise ?? 0),
        },
      };
      if (draft.creditNoteId != null) {
        const cn = creditNotes.find((c) => c.id === Number(draft.creditNoteId));
        if (cn) {
          cn.usedPaise += saved.creditPaise;
          saved.creditNote = cn.number;
        }
      }
      moveStock(saved.lines, 1);
      bills.push(saved);
      saveBills();
      return saved;
    },
    billsSince: async (fromMs) => bills.filter((b) => b.timestamp >= Number(fromMs)),
    listSales: async () => sales,
    listSchemes: async () => schemes,
    runningSchemes: async () => schemes.filter((s) => s.isActive && (!s.endsAt || s.endsAt + DAY >= now())),
    saveScheme: async (s) => {
      if (!String(s?.name ?? '').trim() || (!s.productId && !s.category)) refuse('check the offer');
      const saved: Scheme = { ...s, productId: s.productId ?? null, id: s.id ?? schemes.length + 1 };
      upsert(schemes, saved);
      return saved;
    },
    deleteScheme: async (id) => {
      removeById(schemes, id);
      return null;
    },
    verifyBills: async () => null,
    saveSale: async (s) => {
      if (!String(s?.name ?? '').trim() || !(s.pct > 0 && s.pct <= 90) || s.endsAt < s.startsAt) refuse('check the name, % and dates');
      const saved: SaleRule = { ...s, id: s.id ?? sales.length + 1 };
      upsert(sales, saved);
      return saved;
    },
    deleteSale: async (id) => {
      removeById(sales, id);
      return null;
    },
    listBills: async (filter) => {
      const q = normText(filter.query ?? '');
      const found = bills.filter((b) => !b.extra.deleted)
        .filter((b) => (!filter.fromMs || b.timestamp >= filter.fromMs) && (!filter.toMs || b.timestamp < filter.toMs))
        .filter((b) => !q || normText(`${b.label} ${b.customer?.name ?? ''} ${b.extra.buyerName} ${b.extra.buyerGstin}`).includes(q))
        .sort((a, b) => b.timestamp - a.timestamp);
      const offset = Math.max(0, filter.offset || 0);
      const rows = found.slice(offset, filter.limit > 0 ? offset + filter.limit : undefined).map(billRow);
      return {
        rows, total: found.length, totalPaise: found.reduce((a, b) => a + b.totalPaise, 0), byMode: summary(filter.fromMs ?? 0, filter.toMs ?? 0).byMode,
      };
    },
    getBill: async (id) => bill(Number(id)),
    billSummary: async (filter, prevFrom, prevTo) => billSummary(filter, Number(prevFrom) || 0, Number(prevTo) || 0),
    billEditCheck: async (id) => editCheck(Number(id)),
    updateBill: async (id, draft) => {
      const why = editCheck(Number(id));
      if (why) refuse(why);
      const b = bill(Number(id));
      versions.push({ billId: b.id, kind: 'edit', at: now(), byName: actingName(), before: structuredClone(b), reason: '' });
      moveStock(b.lines, -1);
      Object.assign(b, {
        subtotalPaise: draft.subtotalPaise, discountPaise: draft.discountPaise, taxPaise: draft.taxPaise,
        roundOffPaise: draft.roundOffPaise, totalPaise: draft.totalPaise, paymentMode: draft.paymentMode,
        lines: draft.lines, gstLines: draft.gstLines ?? [],
      });
      moveStock(b.lines, 1);
      saveBills();
      return b;
    },
    deleteBill: async (id, reason) => {
      const why = editCheck(Number(id));
      if (why) refuse(why);
      const b = bill(Number(id));
      const given = String(reason ?? '').trim().split(/\s+/).filter((w) => w).join(' ');
      versions.push({ billId: b.id, kind: 'delete', at: now(), byName: actingName(), before: structuredClone(b), reason: given });
      b.extra.deleted = true;
      moveStock(b.lines, -1);
      saveBills();
      return null;
    },
    billVersions: async (id) => versions.filter((v) => v.billId === Number(id)).map(({ billId: _b, ...v }) => v),
    deletedBills: async (fromMs, toMs) =>
      bills
        .filter((b) => b.extra.deleted && b.timestamp >= Number(fromMs) && (Number(toMs) < 1 || b.timestamp < Number(toMs)))
        .sort((a, b) => b.timestamp - a.timestamp || b.id - a.id)
        .map((b) => {
          const v = versions.filter((x) => x.billId === b.id && x.kind === 'delete').pop();
          return {
            id: b.id, label: b.label, invoiceNo: '', timestamp: b.timestamp, customerName: listedName(b),
            totalPaise: b.totalPaise, deletedAt: v?.at ?? b.timestamp, byName: v?.byName ?? '', reason: v?.reason ?? '',
          };
        }),
    setBillEditLock: async (minutes) => {
      shop.billEditLockMin = Math.max(0, Number(minutes) || 0);
      return null;
    },
    findReturnBill: async (label) => {
      const b = bills.find((x) => x.kind === 'sale' && !x.extra.deleted && x.label.toLowerCase() === String(label).trim().toLowerCase());
      return b ? returnSource(b) : null;
    },
    returnSource: async (billId) => returnSource(bill(Number(billId))),
    saveReturn: async (input) => {
      const src = bill(Number(input.billId));
      const lines: MockBill['lines'] = [];
      const returnedQty = src.lines.map(() => 0);
      let refund = 0;
      for (const r of input.lines ?? []) {
        const l = src.lines[r.itemId];
        if (!l || !(r.qty > 0)) continue;
        const paise = Math.round((((l.totalPaise * r.qty) / l.qty) * src.totalPaise) / (src.subtotalPaise || 1));
        refund += paise;
        returnedQty[r.itemId] = r.qty;
        lines.push({ ...l, qty: -r.qty, totalPaise: -paise });
      }
      moveStock(lines, 1);
      const id = bills.reduce((m, b) => Math.max(m, b.id), 0) + 1;
      const cloudId = cloudIdFor(cloudIdPrefixes.bill, DEVICE, id) ?? '';
      const ret: MockBill = {
        ...src, id, cloudId, label: billLabel(cloudId, id, DEVICE), timestamp: now(), kind: 'return', returnOf: src.id,
        returnedQty, lines, subtotalPaise: -refund, discountPaise: 0, taxPaise: 0, roundOffPaise: 0, totalPaise: -refund,
        paymentMode: input.mode, creditPaise: 0, creditNote: '', extra: { ...DEFAULT_EXTRAS },
      };
      let note: MockCreditNote | null = null;
      if (input.mode === 'CREDIT_NOTE') {
        note = {
          id: creditNotes.length + 1, number: `CN-${ret.label}`, customerId: src.customer?.id ?? null, amountPaise: refund,
          usedPaise: 0, createdAt: ret.timestamp, billId: id,
        };
        creditNotes.push(note);
        ret.creditNote = note.number;
      }
      bills.push(ret);
      saveBills();
      return { bill: ret, creditNote: note && creditNoteOf(note) };
    },
    findCreditNote: async (number) => {
      const n = String(number ?? '').trim().toUpperCase();
      const found = creditNotes.find((c) => c.number.toUpperCase() === n || c.number.toUpperCase() === `CN-${n}`);
      return found ? creditNoteOf(found) : null;
    },
    loadHeld: async () => read(HELD_KEY, '[]'),
    saveHeld: async (json) => {
      write(HELD_KEY, String(json ?? '[]'));
      return null;
    },
    loadOpenCart: async () => read(OPEN_CART_KEY, 'null'),
    saveOpenCart: async (json) => {
      write(OPEN_CART_KEY, String(json ?? 'null'));
      return null;
    },
    // printing and devices
    scaleSettings: async () => ({ ...scale }),
    saveScaleSettings: async (s) => {
      scale = { ...scale, ...s };
      return { ...scale };
    },
    listPrinters: async () => ({ service: true, printers: [] }),
    printSettings: async () => ({ ...print }),
    savePrintSettings: async (s) => {
      print = { ...print, ...s };
      return { ...print };
    },
    printBillText: async () => refuse('Printing works in the desktop app'),
    printPicture: async () => refuse('Printing works in the desktop app'),
    testPrint: async () => refuse('Printing works in the desktop app'),
    openDrawer: async () => refuse('Printing works in the desktop app'),
    labelSettings: async () => ({ ...labels }),
    saveLabelSettings: async (s) => {
      labels = { ...labels, ...s };
      return { ...labels };
    },
    printLabels: async () => refuse('Printing works in the desktop app'),
    testLabel: async () => refuse('Printing works in the desktop app'),
    // customers and khata
    searchCustomers: async (query) => {
      const q = String(query).trim();
      return customers.filter((c) => !c.deleted && (!q || contains(q)(c))).sort(byVisit).slice(0, 8)
        .map((c) => ({ id: c.id, name: c.name, phone: c.phone, udhaarPaise: c.udhaarPaise }));
    },
    addCustomer: async (name, phone) => {
      const c = insertCustomer(name, phone);
      return { id: c.id, name: c.name, phone: c.phone, udhaarPaise: 0 };
    },
    listCustomers: async (filter): Promise<CustomerPage> => {
      const q = filter.query.trim();
      const live = customers.filter((c) => !c.deleted);
      const hits = live.filter((c) => (!q || contains(q)(c)) && (!filter.onlyDue || c.udhaarPaise > 0))
        .sort((a, b) => (filter.onlyDue ? b.udhaarPaise - a.udhaarPaise : 0) || (b.lastVisit ?? 0) - (a.lastVisit ?? 0)
          || a.name.toLowerCase().localeCompare(b.name.toLowerCase()));
      const size = filter.limit <= 0 ? 100 : Math.min(filter.limit, 500);
      const from = Math.max(filter.offset, 0);
      const due = live.filter((c) => c.udhaarPaise > 0);
      return {
        rows: hits.slice(from, from + size).map(party), total: hits.length, dueCount: due.length,
        duePaise: due.reduce((a, c) => a + c.udhaarPaise, 0),
      };
    },
    customerLedger: async (id, fromMs) => statement(Number(id), fromMs),
    addLedgerEntry: async (entry) => addLedgerEntry(entry),
    khataBook: async (filter): Promise<KhataBook> => {
      const q = filter.query.trim().toLowerCase();
      const digits = q.replace(/\D/g, '');
      const t = now();
      const book: KhataBook = {
        rows: [], duePaise: 0, dueCount: 0, overduePaise: 0, overdueCount: 0, advancePaise: 0, advanceCount: 0,
        collectedMonthPaise: 0, givenMonthPaise: 0, buckets: [0, 0, 0, 0],
      };
      const slots = ['FRESH', 'WEEKS', 'MONTH', 'OLD'];
      const rows: KhataRow[] = [];
      for (const c of customers.filter((x) => !x.deleted)) {
        const own = khata.filter((e) => e.customerId === c.id);
        const lastPay = Math.max(0, ...own.filter((e) => entrySign(e.kind) < 0).map((e) => e.timestamp));
        const takes = own.filter((e) => entrySign(e.kind) > 0).map((e) => e.timestamp);
        const firstTake = takes.length ? Math.min(...takes) : 0;
        const since = [lastPay, firstTake, c.createdAt].find((x) => x > 0) ?? c.lastVisit ?? 0;
        const age = t - since;
        const owes = c.udhaarPaise > 0;
        const bucket = !owes ? 'SETTLED' : age < 8 * DAY ? 'FRESH' : age < 31 * DAY ? 'WEEKS' : age < 61 * DAY ? 'MONTH' : 'OLD';
        const r: KhataRow = {
          id: c.id, name: c.name, phone: c.phone, balancePaise: c.udhaarPaise, lastVisit: c.lastVisit ?? 0,
          days: Math.max(0, Math.floor(age / DAY)), bucket, overdue: owes && age >= 31 * DAY, remindedAt: reminded.get(c.id) ?? 0,
        };
        if (owes) {
          book.duePaise += r.balancePaise;
          book.dueCount += 1;
          book.buckets[slots.indexOf(bucket)] += r.balancePaise;
        } else if (r.balancePaise < 0) {
          book.advancePaise -= r.balancePaise;
          book.advanceCount += 1;
        }
        if (r.overdue) {
          book.overduePaise += r.balancePaise;
          book.overdueCount += 1;
        }
        const found = !q || r.name.toLowerCase().includes(q) || (digits.length >= 3 && r.phone.includes(digits));
        const f = filter.filter;
        const kept = f === 'DUE' ? r.balancePaise >= 1 : f === 'OVERDUE' ? r.overdue : f === 'SETTLED' ? r.balancePaise <= 0
          : slots.includes(f) ? r.bucket === f : true;
        if (found && kept) rows.push(r);
      }
      const recent = (a: KhataRow, b: KhataRow) => b.lastVisit - a.lastVisit;
      const order: Record<string, (a: KhataRow, b: KhataRow) => number> = {
        name: (a, b) => (a.name.toLowerCase() < b.name.toLowerCase() ? -1 : a.name.toLowerCase() > b.name.toLowerCase() ? 1 : recent(a, b)),
        oldest: (a, b) => Number(b.balancePaise > 0) - Number(a.balancePaise > 0) || b.days - a.days || recent(a, b),
        recent,
      };
      book.rows = rows.sort(order[filter.sort] ?? ((a, b) => b.balancePaise - a.balancePaise || recent(a, b)));
      const month = new Date(new Date(t).getFullYear(), new Date(t).getMonth(), 1).getTime();
      for (const e of khata) {
        if (e.timestamp < month || !customers.some((c) => c.id === e.customerId && !c.deleted)) continue;
        if (entrySign(e.kind) < 0) book.collectedMonthPaise += e.amountPaise;
        if (entrySign(e.kind) > 0) book.givenMonthPaise += e.amountPaise;
      }
      return book;
    },
    markReminded: async (customerId) => {
      reminded.set(Number(customerId), now());
      return null;
    },
    addCustomerFull: async (name, phone, address, openingPaise, openingNote) => {
      if (!(openingPaise >= 0 && openingPaise <= 1_000_000_000)) refuse('opening balance is wrong');
      const c = insertCustomer(name, phone);
      c.address = address.trim();
      c.lastVisit = c.createdAt;
      if (openingPaise > 0) {
        writeEntry(c, 'TAKE', openingPaise, openingNote, c.createdAt);
        c.paidPaise = 0;
        c.billCount = 1;
      }
      return statement(c.id);
    },
    updateCustomer: async (id, name, phone, address) => {
      const n = name.trim();
      const p = phone.trim();
      if (!n) refuse('name is required');
      if (p) checkPhone(p, Number(id));
      const c = liveCustomer(id);
      Object.assign(c, { name: n, phone: p, address: address.trim() });
      return statement(c.id);
    },
    deleteCustomer: async (id) => {
      const c = liveCustomer(id);
      if (c.udhaarPaise > 0) refuse("collect the udhaar first; a customer who owes can't be deleted");
      const tag = Math.floor(Math.random() * 0x100000).toString(16).padStart(5, '0');
      Object.assign(c, { deleted: true, name: `${c.name} (Deleted)`, phone: `DELETED_${c.id}_${now()}_${tag}` });
      return null;
    },
    editLedgerEntry: async (id, amountPaise, note, timestamp) => {
      const e = editable(id);
      checkAmount(amountPaise);
      checkDate(timestamp);
      const c = customers.find((x) => x.id === e.customerId) ?? notFound();
      const sign = entrySign(e.kind);
      c.udhaarPaise += sign * (amountPaise - e.amountPaise);
      if (sign < 0) c.paidPaise = (c.paidPaise ?? 0) + amountPaise - e.amountPaise;
      Object.assign(e, { amountPaise, note: note.trim(), timestamp });
      return statement(c.id);
    },
    deleteLedgerEntry: async (id) => {
      const e = editable(id);
      khata.splice(khata.indexOf(e), 1);
      const c = customers.find((x) => x.id === e.customerId) ?? notFound();
      const sign = entrySign(e.kind);
      c.udhaarPaise -= sign * e.amountPaise;
      if (sign < 0) c.paidPaise = (c.paidPaise ?? 0) - e.amountPaise;
      return statement(c.id);
    },
    ledgerCountBefore: async (customerId, cutoff): Promise<[number, number]> => {
      const old = khata.filter((e) => e.customerId === Number(customerId) && e.timestamp < cutoff);
      return [old.length, old.filter((e) => e.billId != null && e.billId > 0).length];
    },
    cleanLedger: async (customerId, cutoff, expected, carryNote) => {
      const id = Number(customerId);
      const old = khata.filter((e) => e.customerId === id && e.timestamp < cutoff);
      if (old.length !== expected) refuse('the entries changed meanwhile; look again');
      if (expected === 0) return statement(id);
      const c = customers.find((x) => x.id === id) ?? notFound();
      const kept = khata.filter((e) => e.customerId === id && e.timestamp >= cutoff).reduce((a, e) => a + entrySign(e.kind) * e.amountPaise, 0);
      const carry = c.udhaarPaise - kept;
      for (const e of old) khata.splice(khata.indexOf(e), 1);
      if (carry !== 0) {
        khata.push({ id: newId(), customerId: id, kind: carry > 0 ? 'TAKE' : 'GIVE', amountPaise: Math.abs(carry), note: carryNote, timestamp: cutoff - 1, billId: null });
      }
      return statement(id);
    },
    // loyalty
    loyaltySettings: async () => structuredClone(loyalty),
    saveLoyaltySettings: async (given) => {
      const d = defaultLoyalty();
      const next: LoyaltySettings = {
        ...d, ...given, autoSend: { ...d.autoSend, ...given.autoSend }, messages: { ...d.messages, ...given.messages },
      };
      const ranges: [number, number, number][] = [
        [next.rupeesPerPoint, 1, 100000], [next.pointValuePaise, 1, 100000], [next.minRedeem, 1, 1000000],
        [next.maxRedeemPct, 1, 100], [next.expiryMonths, 0, 60], [next.welcomePoints, 0, 100000],
        [next.birthdayPoints, 0, 100000], [next.tierWindowDays, 30, 730],
      ];
      if (ranges.some(([v, lo, hi]) => !(v >= lo && v <= hi))) refuse('check the loyalty numbers');
      for (const k of Object.keys(next.messages) as (keyof LoyaltySettings['messages'])[]) {
        next.messages[k] = [...next.messages[k].trim()].slice(0, 1000).join('');
      }
      loyalty = next;
      return structuredClone(loyalty);
    },
    customerPoints: async (customerId) => {
      const m = loyaltyCard(customerId);
      return { balance: m.balance, valuePaise: m.valuePaise, canRedeem: m.canRedeem, status: m.status, tier: m.tier?.name ?? '' };
    },
    redeemPoints: async () => refuse('Points work in the desktop app'),
    loyaltyOtpInfo: async () => ({ required: false, whatsapp: false, api: false, apiMissingSetup: false }),
    loyaltyOtpSend: async () => refuse('Points work in the desktop app'),
    redeemPointsOtp: async () => refuse('Points work in the desktop app'),
    loyaltyUnredeem: async () => null,
    customerLoyalty: async (customerId) => {
      const member = loyaltyCard(customerId);
      const open = coupons.filter((c) => c.active && c.rewardPoints === 0 && c.startsAt <= now() && (c.endsAt === 0 || c.endsAt >= now())
        && (c.customerId === customerId || (c.customerId === null && c.parentId === 0)));
      const rewards = coupons.filter((c) => c.rewardPoints > 0 && c.active && (c.endsAt === 0 || c.endsAt >= now()));
      return { member, history: [], coupons: open, rewards };
    },
    loyaltyMembers: async () => [...members.keys()].filter((id) => members.get(id)?.status === 'in').map(loyaltyCard),
    loyaltySummary: async () => {
      const list = [...members.keys()].filter((id) => members.get(id)?.status === 'in').map(loyaltyCard);
      return {
        members: list.length, optedOut: [...members.values()].filter((m) => m.status === 'out').length, pointsOut: 0,
        liabilityPaise: 0, earned30d: 0, used30d: 0, expiring30d: 0, couponUses30d: 0, couponDiscount30d: 0,
        tiers: loyalty.tiersOn ? tiers.map((t): [string, number] => [t.name, 0]) : [], top: list.slice(0, 10),
      };
    },
    loyaltyExpiring: async () => [],
    loyaltySetMember: async (customerId, member = {}) => {
      const id = customerId;
      const old = members.get(id);
      members.set(id, {
        customerId, status: member.status ?? old?.status ?? null, birthday: member.birthday ?? old?.birthday ?? null,
        tierId: member.tierId ?? old?.tierId ?? null,
      });
      return { member: loyaltyCard(id), welcomePoints: 0 };
    },
    loyaltyAdjust: async (customerId) => loyaltyCard(customerId),
    loyaltyTiers: async () => [...tiers],
    loyaltySaveTier: async (tier) => {
      const name = tier.name.trim().split(/\s+/).filter(Boolean).join(' ');
      if (!name || [...name].length > 30) refuse('give the tier a name');
      if (tiers.some((t) => t.id !== tier.id && (t.minSpendPaise === tier.minSpendPaise || t.name.toLowerCase() === name.toLowerCase()))) {
        refuse('another tier has this name or this spend');
      }
      const saved = { ...tier, name, perks: tier.perks.trim(), id: tier.id > 0 ? tier.id : newId() };
      if (tier.id <= 0 || tiers.some((t) => t.id === tier.id)) upsert(tiers, saved);
      tiers.sort((a, b) => a.minSpendPaise - b.minSpendPaise || a.id - b.id);
      return [...tiers];
    },
    loyaltyDeleteTier: async (id) => {
      tiers = tiers.filter((t) => t.id !== id);
      return [...tiers];
    },
    loyaltyOffers: async () => sortedOffers(),
    loyaltySaveOffer: async (offer) => {
      const fits = offer.kind === 'bonus' ? Number.isInteger(offer.value) && offer.value >= 1 && offer.value <= 100000
        : offer.kind === 'multiplier' && offer.value >= 1.1 && offer.value <= 10;
      if (!fits) refuse('points × 1.1 to 10, or 1 to 100000 extra points');
      const saved = { ...offer, id: offer.id > 0 ? offer.id : newId() };
      if (offer.id <= 0 || loyaltyOffers.some((o) => o.id === offer.id)) upsert(loyaltyOffers, saved);
      return sortedOffers();
    },
    loyaltyDeleteOffer: async (id) => {
      loyaltyOffers = loyaltyOffers.filter((o) => o.id !== id);
      return sortedOffers();
    },
    couponList: async (filter) => coupons
      .filter((c) => (filter === 'rewards' ? c.rewardPoints > 0 : filter === 'issued' ? c.parentId > 0 : c.rewardPoints === 0 && c.parentId === 0))
      .sort((a, b) => Number(b.active) - Number(a.active) || b.id - a.id),
    couponSave: async (given) => {
      const c = couponFrom(given);
      if (!/^[A-Z0-9_-]{3,20}$/i.test(c.code)) refuse('coupon code is 3 to 20 letters / digits');
      if (coupons.some((x) => x.code === c.code && x.id !== c.id)) refuse(`another coupon already has the code ${c.code}`);
      const before = coupons.find((x) => x.id === c.id);
      if (c.id > 0 && !before) refuse('coupon not found');
      const saved: Coupon = before
        ? { ...c, source: before.source, parentId: before.parentId, createdAt: before.createdAt, used: before.used }
        : { ...c, id: newId(), source: 'manual', parentId: 0, createdAt: now(), used: 0, discountGivenPaise: 0 };
      saved.customerName = saved.customerId === null ? '' : customer(saved.customerId)?.name ?? '';
      upsert(coupons, saved);
      return saved;
    },
    couponDelete: async (id) => {
      coupons = coupons.filter((c) => c.id !== id);
      return null;
    },
    couponNewCode: async (prefix) => {
      const abc = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
      const bytes = new Uint8Array(6);
      crypto.getRandomValues(bytes);
      const head = normaliseCode(prefix).replace(/[^A-Z0-9]/g, '').slice(0, 8);
      return head + Array.from(bytes, (b) => abc[b & 31]).join('');
    },
    couponCheck: async (code, customerId, subtotalPaise) => {
      const typed = normaliseCode(code);
      const c = coupons.find((x) => x.code === typed) ?? refuse(`no coupon with the code ${typed}`);
      if (c.rewardPoints > 0) refuse('this is a reward: a customer gets their own code for it with points');
      if (!c.active) refuse('this coupon is switched off');
      if (c.startsAt > now()) refuse("this coupon isn't valid yet");
      if (c.endsAt > 0 && now() > c.endsAt) refuse('this coupon has expired');
      if (c.customerId !== null && customerId == null) refuse(`this coupon is for ${c.customerName}: choose the customer first`);
      if (c.customerId !== null && c.customerId !== customerId) refuse(`this coupon is for ${c.customerName} only`);
      if (subtotalPaise < c.minBillPaise) refuse(`this coupon needs a bill of ₹${c.minBillPaise / 100} or more`);
      if (c.maxUses > 0 && c.used >= c.maxUses) refuse('this coupon has been used up');
      const discountPaise = couponDiscount(c, subtotalPaise);
      if (discountPaise === 0) refuse('nothing to take off this bill');
      return {
        couponId: c.id, code: c.code, title: c.title, discountPaise, kind: c.kind, percent: c.percent, flatPaise: c.flatPaise,
        maxDiscountPaise: c.maxDiscountPaise, minBillPaise: c.minBillPaise,
      };
    },
    loyaltyIssueReward: async () => refuse('Rewards work in the desktop app'),
    loyaltyRewardOtpSend: async () => refuse('OTP for redeeming points is not switched on'),
    // WhatsApp
    ...whatsApp.methods,
    waLinkStart: async () => {
      whatsApp.link.state = { ...NO_LINK, status: 'qr', qrSvg: PLACEHOLDER_QR };
      setTimeout(() => {
        if (whatsApp.link.state.status === 'qr') whatsApp.link.state = { ...NO_LINK, status: 'connected', me: '919876500000' };
      }, 4000);
      return whatsApp.link.state;
    },
    waLinkPair: async () => {
      whatsApp.link.state = { ...NO_LINK, status: 'pairing', pairingCode: 'TVR8-2K4Q' };
      return null;
    },
    waLinkLogout: async () => {
      whatsApp.link.state = { ...NO_LINK, status: 'logged_out' };
      return null;
    },
    waCloudVerify: async () => `${shop.name} · +91 ${shop.phone} · quality GREEN · tier TIER_250`,
    // suppliers and purchases
    listSuppliers: async () => [],
    saveSupplier: async () => refuse('Suppliers work in the desktop app'),
    updatePurchase: async () => null,
    deletePurchase: async () => null,
    purchaseDetail: async () => ({
      form: { supplierId: 0, kind: 'PURCHASE', billNumber: '', billDate: now(), lines: [], discountPaise: 0, otherChargesPaise: 0, note: '' },
      hasPhoto: false,
    }),
    setPurchasePhoto: async () => null,
    purchasePhoto: async () => '',
    supplierUpiQr: async () => '',
    supplierReport: async () => ({
      purchasesPaise: 0, returnsPaise: 0, netPaise: 0, paidPaise: 0, taxPaise: 0, billCount: 0, outstandingPaise: 0, advancePaise: 0,
      overduePaise: 0, ageing: [0, 0, 0, 0], trend: [], topSuppliers: [], topItems: [], rateUp: [], payModes: [],
    }),
    exportSupplierCsv: async () => ['(preview: not saved)'],
    supplierLedger: async () => notFound(),
    savePurchase: async () => refuse('Suppliers work in the desktop app'),
    paySupplier: async () => refuse('Suppliers work in the desktop app'),
    // reports
    profitReport: async () => reports.profitReport(),
    stockValue: async () => reports.stockValue(),
    exportReports: async () => ['Documents/Tavrelon (preview: not saved)/bills.csv', 'Documents/Tavrelon (preview: not saved)/items-sold.csv'],
    profitAndLoss: async (fromMs, toMs) => reports.profitAndLoss(Number(fromMs) || 0, Number(toMs) || 0),
    exportProfitCsv: async () => '(preview: not saved)',
    stockProfit: async () => reports.stockProfit(),
    posterData: async () => reports.posterData(),
    setItemPrices: async () => null,
    reportSummary: async (fromMs, toMs) => summary(Number(fromMs) || 0, Number(toMs) || 0),
    // growth
    ...growApi(enqueue, newId),
    // the opener
    openWhatsApp: async (url) => {
      window.open(url, '_blank', 'noopener');
    },
  } satisfies Backend;
  // `satisfies` has checked each built method against the facade's.
  return api as unknown as Mocked<typeof api>;
}

/** CSV and text sheets as the mock reads them (spreadsheets need the desktop app). */
export function parseCsvSheet(text: string): SheetData {
  const lines = text.replace(/^\uFEFF/, '').split(/\r?\n/).filter((l) => l.trim() !== '');
  const delims = [',', ';', '\t'];
  const pieces = (d: string) => lines.slice(0, 10).reduce((a, l) => a + l.split(d).length, 0);
  const delim = delims.reduce((best, d) => (pieces(d) > pieces(best) ? d : best), delims[0]);
  const cells = lines.map((l) => l.split(delim).map((c) => c.replace(/^"(.*)"$/, '$1')));
  const head = cells.findIndex((r) => r.filter((c) => c.trim() !== '').length >= 2);
  if (head < 0) refuse('no table found in the file');
  const width = cells[head].length;
  const rows = cells.slice(head + 1).map((r) => Array.from({ length: width }, (_, i) => r[i] ?? ''));
  return { sheet: 'CSV', headers: cells[head], rows, totalRows: rows.length, unvaluedCells: [] };
}

