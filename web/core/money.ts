// Money, quantity and GST arithmetic of a cart. Amounts are whole paise.
// Price × quantity is worked out exactly on the quantity's millionths and
// rounded half up; the percent step that follows is double precision in one
// fixed order. The core repeats the same steps when it checks a saved bill and
// refuses a bill that differs by one paisa, so both are a contract.

export interface CartLineInput {
  pricePaise: number;
  qty: number;
  discount: number;
  discountType: string;
  gstRate: number | null;
}

export interface GstOptions {
  enabled: boolean;
  defaultRate: number;
  exclusive: boolean;
  composition: boolean;
  interState: boolean;
}

export interface GstLineTax {
  netPaise: number;
  rate: number;
  taxablePaise: number;
  taxPaise: number;
}

export interface GstRateRow {
  rate: number;
  taxablePaise: number;
  taxPaise: number;
  cgstPaise: number;
  sgstPaise: number;
  igstPaise: number;
}

export interface GstBreakdown {
  lines: GstLineTax[];
  rows: GstRateRow[];
  taxablePaise: number;
  cgstPaise: number;
  sgstPaise: number;
  igstPaise: number;
  taxPaise: number;
}

export interface BillTotalsInput {
  lines: CartLineInput[];
  billDiscountPaise: number;
  gst: GstOptions;
  roundOff: boolean;
}

export interface BillTotals {
  grossPaise: number;
  subtotalPaise: number;
  itemDiscountPaise: number;
  billDiscountPaise: number;
  basePaise: number;
  addedTaxPaise: number;
  roundOffPaise: number;
  payablePaise: number;
  savingsPaise: number;
  gst: GstBreakdown | null;
  lineTotals: number[];
  itemCount: number;
  qtyCount: number;
}

// Nearest whole number, halves towards plus infinity (Math.round's rule).
const round = Math.round;

export function toPaise(rupees: number): number {
  return round(rupees * 100);
}

const indianNumber = new Intl.NumberFormat('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const indianWhole = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 0 });

export function formatAmount(paise: number): string {
  const sign = paise < 0 ? '-' : '';
  return sign + indianNumber.format(Math.abs(paise) / 100);
}

/** An amount for the screens: a negative one with the minus sign (−) the screens' other figures use. */
export function formatMoney(paise: number, symbol = '₹', dropWholeDecimals = false): string {
  const sign = paise < 0 ? '−' : '';
  const abs = Math.abs(paise);
  const body = dropWholeDecimals && abs % 100 === 0 ? indianWhole.format(abs / 100) : indianNumber.format(abs / 100);
  return sign + symbol + body;
}

export function formatQty(qty: number): string {
  const whole = round(qty);
  if (Math.abs(qty - whole) < 0.0005) return String(whole);
  let text = (round(qty * 1000) / 1000).toFixed(3);
  text = text.replace(/0+$/, '').replace(/\.$/, '');
  return text;
}

export function formatPercent(value: number): string {
  if (Number.isInteger(value)) return `${value}%`;
  return `${String(value).replace(/(\.\d*?)0+$/, '$1').replace(/\.$/, '')}%`;
}

/** A quantity in billionths of its unit (half away from zero, as the core's qty_billionths). */
export function qtyBillionths(qty: number): number {
  if (Number.isNaN(qty)) return 0;
  return Math.sign(qty) * round(Math.abs(qty) * 1e9);
}

/** Price × quantity in whole paise, exact, halves away from zero: the one product every screen and paper uses. */
export function priceTimesQty(pricePaise: number, qty: number): number {
  const prod = BigInt(round(pricePaise)) * BigInt(qtyBillionths(qty));
  const mag = prod < 0n ? -prod : prod;
  const whole = Number((mag + 500_000_000n) / 1_000_000_000n);
  return prod < 0n ? -whole : whole;
}

export function lineGross(line: CartLineInput): number {
  return Math.max(0, priceTimesQty(line.pricePaise, line.qty));
}

export function lineTotal(line: CartLineInput): number {
  const gross = lineGross(line);
  const d = line.discount;
  let total: number;
  if (line.discountType === 'PERCENTAGE') {
    total = gross - round((gross * Math.min(100, Math.max(0, d))) / 100);
  } else {
    total = priceTimesQty(line.pricePaise - round(Math.min(line.pricePaise, Math.max(0, d))), line.qty);
  }
  return Math.max(0, total);
}

export function spreadByLargestRemainder(weights: number[], total: number): number[] {
  const n = weights.length;
  if (n === 0) return [];
  let sum = 0;
  for (const w of weights) sum += w;
  if (sum === total) return weights.slice();
  if (sum <= 0) return weights.map((_, i) => (i === 0 ? total : 0));
  const out = new Array<number>(n);
  const rest = new Array<number>(n);
  let given = 0;
  for (let i = 0; i < n; i++) {
    const share = (weights[i] * total) / sum;
    const fl = Math.floor(share);
    out[i] = fl;
    rest[i] = share - fl;
    given += fl;
  }
  for (let missing = total - given; missing > 0; missing--) {
    let best = -1;
    for (let i = 0; i < n; i++) if (best < 0 || rest[i] > rest[best]) best = i;
    if (best < 0 || rest[best] < 0) break;
    out[best] += 1;
    rest[best] = -1;
  }
  return out;
}

export function taxableFromInclusive(amountPaise: number, rate: number): number {
  return round((amountPaise * 100) / (100 + rate));
}

export function groupGstByRate(lines: GstLineTax[]): { rate: number; taxablePaise: number; taxPaise: number }[] {
  const byRate = new Map<number, { rate: number; taxablePaise: number; taxPaise: number }>();
  for (const l of lines) {
    const g = byRate.get(l.rate) ?? { rate: l.rate, taxablePaise: 0, taxPaise: 0 };
    g.taxablePaise += l.taxablePaise;
    g.taxPaise += l.taxPaise;
    byRate.set(l.rate, g);
  }
  return [...byRate.values()].sort((a, b) => a.rate - b.rate);
}

export function summarizeGst(lines: GstLineTax[], interState: boolean): GstBreakdown {
  const rows: GstRateRow[] = groupGstByRate(lines).map((g) => {
    if (interState) return { ...g, cgstPaise: 0, sgstPaise: 0, igstPaise: g.taxPaise };
    const cgst = Math.trunc(g.taxPaise / 2);
    return { ...g, cgstPaise: cgst, sgstPaise: g.taxPaise - cgst, igstPaise: 0 };
  });
  let taxable = 0, cgst = 0, sgst = 0, igst = 0;
  for (const r of rows) {
    taxable += r.taxablePaise;
    cgst += r.cgstPaise;
    sgst += r.sgstPaise;
    igst += r.igstPaise;
  }
  return { lines, rows, taxablePaise: taxable, cgstPaise: cgst, sgstPaise: sgst, igstPaise: igst, taxPaise: cgst + sgst + igst };
}

export function inclusiveGst(
  lineTotals: number[], rates: number[], basePaise: number, composition: boolean, interState: boolean,
): GstBreakdown {
  const shares = spreadByLargestRemainder(lineTotals, Math.max(0, basePaise));
  const lines = shares.map((share, i) => {
    const rate = composition ? 0 : Math.max(0, rates[i]);
    const taxable = rate === 0 || composition ? share : taxableFromInclusive(share, rate);
    return { netPaise: share, rate, taxablePaise: taxable, taxPaise: share - taxable };
  });
  return summarizeGst(lines, interState);
}

export function exclusiveGst(lineTotals: number[], rates: number[], basePaise: number, interState: boolean): GstBreakdown {
  const shares = spreadByLargestRemainder(lineTotals, Math.max(0, basePaise));
  const lines = shares.map((share, i) => {
    const rate = Math.max(0, rates[i]);
    const tax = round((share * rate) / 100);
    return { netPaise: share + tax, rate, taxablePaise: share, taxPaise: tax };
  });
  return summarizeGst(lines, interState);
}

export function roundOffFor(totalPaise: number): number {
  if (totalPaise <= 0) return 0;
  const r = totalPaise % 100;
  if (r === 0) return 0;
  return r >= 50 ? 100 - r : -r;
}

export function payableParts(basePaise: number, addedTaxPaise: number, roundOff: boolean) {
  const base = Math.max(0, basePaise);
  const added = Math.max(0, addedTaxPaise);
  const roundOffPaise = roundOff ? roundOffFor(base + added) : 0;
  return { basePaise: base, addedTaxPaise: added, roundOffPaise, payablePaise: base + added + roundOffPaise };
}

export function computeBillTotals(input: BillTotalsInput): BillTotals {
  const { lines, gst } = input;
  const lineTotals = lines.map(lineTotal);
  let grossPaise = 0, subtotalPaise = 0, qtyCount = 0;
  for (let i = 0; i < lines.length; i++) {
    grossPaise += lineGross(lines[i]);
    subtotalPaise += lineTotals[i];
    qtyCount += lines[i].qty;
  }
  const billDiscountPaise = Math.min(Math.max(0, input.billDiscountPaise), subtotalPaise);
  const basePaise = subtotalPaise - billDiscountPaise;
  let breakdown: GstBreakdown | null = null;
  let addedTax = 0;
  if (gst.enabled && lines.length > 0) {
    const fallback = Math.max(0, gst.defaultRate);
    const rates = lines.map((l) => (typeof l.gstRate === 'number' && l.gstRate >= 0 ? l.gstRate : fallback));
    if (gst.exclusive && !gst.composition) {
      breakdown = exclusiveGst(lineTotals, rates, basePaise, gst.interState);
      addedTax = breakdown.taxPaise;
    } else {
      breakdown = inclusiveGst(lineTotals, rates, basePaise, gst.composition, gst.interState);
    }
  }
  const parts = payableParts(basePaise, addedTax, input.roundOff);
  const itemDiscountPaise = Math.max(0, grossPaise - subtotalPaise);
  return {
    grossPaise,
    subtotalPaise,
    itemDiscountPaise,
    billDiscountPaise,
    basePaise: parts.basePaise,
    addedTaxPaise: parts.addedTaxPaise,
    roundOffPaise: parts.roundOffPaise,
    payablePaise: parts.payablePaise,
    savingsPaise: itemDiscountPaise + billDiscountPaise,
    gst: breakdown,
    lineTotals,
    itemCount: lines.length,
    qtyCount,
  };
}

/** What a coupon takes off a subtotal (the core's rule, held to tests/data/coupon-cases.json). */
export interface CouponTerms {
  kind: 'flat' | 'percent' | string;
  percent: number;
  flatPaise: number;
  maxDiscountPaise: number;
  minBillPaise: number;
}

export function couponDiscount(coupon: CouponTerms | null, subtotalPaise: number): number {
  if (!coupon || subtotalPaise <= 0 || subtotalPaise < coupon.minBillPaise) return 0;
  let d = coupon.kind === 'flat' ? coupon.flatPaise : Math.floor((subtotalPaise * coupon.percent) / 100 + 0.000001);
  if (coupon.maxDiscountPaise > 0) d = Math.min(d, coupon.maxDiscountPaise);
  return Math.max(0, Math.min(d, subtotalPaise));
}

export function changeDue(payablePaise: number, cashGivenPaise: number): number {
  return Math.max(0, cashGivenPaise - payablePaise);
}

export const gstSlabs = [0, 3, 5, 18, 40] as const;

/** True for a rate outside today's slabs (an older 12 or 28 %, stones' 0.25 %). */
export const offSlab = (rate: number): boolean => !(gstSlabs as readonly number[]).includes(rate);

/** The slabs to offer, with a stored rate outside them kept in its place so it still shows. */
export function gstRateChoices(stored?: number | null): number[] {
  const rates: number[] = [...gstSlabs];
  if (stored != null && offSlab(stored)) rates.push(stored);
  return rates.sort((a, b) => a - b);
}

export const gstStateNames: Record<string, string> = {
  '01': 'Jammu and Kashmir', '02': 'Himachal Pradesh', '03': 'Punjab', '04': 'Chandigarh',
  '05': 'Uttarakhand', '06': 'Haryana', '07': 'Delhi', '08': 'Rajasthan', '09': 'Uttar Pradesh',
  '10': 'Bihar', '11': 'Sikkim', '12': 'Arunachal Pradesh', '13': 'Nagaland', '14': 'Manipur',
  '15': 'Mizoram', '16': 'Tripura', '17': 'Meghalaya', '18': 'Assam', '19': 'West Bengal',
  '20': 'Jharkhand', '21': 'Odisha', '22': 'Chhattisgarh', '23': 'Madhya Pradesh', '24': 'Gujarat',
  '26': 'Dadra and Nagar Haveli and Daman and Diu', '27': 'Maharashtra', '29': 'Karnataka', '30': 'Goa',
  '31': 'Lakshadweep', '32': 'Kerala', '33': 'Tamil Nadu', '34': 'Puducherry',
  '35': 'Andaman and Nicobar Islands', '36': 'Telangana', '37': 'Andhra Pradesh', '38': 'Ladakh',
  '97': 'Other Territory', '99': 'Centre Jurisdiction',
};

const GSTIN_ALPHABET = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const GSTIN_SHAPE = /^[0-9]{2}[A-Z]{5}[0-9]{4}[A-Z][1-9A-Z][A-Z][0-9A-Z]$/;

export function normalizeGstin(text?: string | null): string {
  return (text ?? '').replace(/\s+/g, '').toUpperCase();
}

export function gstinCheckChar(first14: string): string {
  let sum = 0;
  for (let i = 0; i < 14; i++) {
    const product = GSTIN_ALPHABET.indexOf(first14[i]) * (i % 2 === 0 ? 1 : 2);
    sum += Math.floor(product / 36) + (product % 36);
  }
  return GSTIN_ALPHABET[(36 - (sum % 36)) % 36];
}

export function isValidGstin(text: string): boolean {
  const g = normalizeGstin(text);
  return GSTIN_SHAPE.test(g) && g.slice(0, 2) in gstStateNames && g[14] === gstinCheckChar(g.slice(0, 14));
}

export function gstinStateCode(text: string): string {
  const g = normalizeGstin(text);
  const code = g.slice(0, 2);
  return code.length === 2 && code in gstStateNames ? code : '';
}

export function isInterState(shopGstin: string, buyerGstin: string): boolean {
  const a = gstinStateCode(shopGstin);
  const b = gstinStateCode(buyerGstin);
  return a !== '' && b !== '' && a !== b;
}

export function stateName(code: string): string {
  return gstStateNames[code] ?? '';
}

export const cloudIdPrefixes = {
  bill: 'bill_', billItem: 'bill_item_', txn: 'txn_', customer: 'customer_', item: 'item_',
  supplier: 'supplier_', purchase: 'purchase_', supplierPayment: 'spay_', stockEvent: 'sm_',
} as const;

const DEVICE_CODE = /^[A-Z][0-9]{1,6}$/;

export function isDeviceCode(code?: string | null): boolean {
  return typeof code === 'string' && DEVICE_CODE.test(code);
}

export function isMainPc(code: string): boolean {
  return code === 'M1';
}

export function cloudIdFor(prefix: string, deviceCode: string, localId: number | null | undefined): string | null {
  if (localId == null || !(localId > 0) || !isDeviceCode(deviceCode)) return null;
  return isMainPc(deviceCode) ? `${prefix}${localId}` : `${prefix}${deviceCode}_${localId}`;
}

export function billLabel(cloudId?: string | null, localId?: number | null, deviceCode?: string | null): string {
  if (cloudId) {
    const withCode = /^bill_([A-Z][0-9]{1,6})_([0-9]+)$/.exec(cloudId);
    if (withCode) return `${withCode[1]}-${withCode[2]}`;
    const bare = /^bill_([0-9]+)$/.exec(cloudId);
    if (bare) return bare[1];
  }
  const id = localId ?? 0;
  return isDeviceCode(deviceCode) && deviceCode !== 'M1' ? `${deviceCode}-${id}` : String(id);
}

const PLAIN_DECIMAL = /^(\d+)(?:\.(\d*))?$|^\.(\d+)$/;
const INDIAN_GROUPS = /^\d{1,2}(?:,\d{2})*,\d{3}$/;
const WESTERN_GROUPS = /^\d{1,3}(?:,\d{3})+$/;

/** Rupees typed in any common way ("Rs. 1,250/-", "₹ 14") as paise; null when it is not a plain amount of 0 or more. */
export function parseRupees(text: string | null | undefined): number | null {
  const rest = String(text ?? '')
    .replace(/rs\.?/gi, '')
    .replace(/inr/gi, '')
    .replace(/₹/g, '')
    .replace(/\/-/g, '')
    .replace(/\s+/g, '');
  if (rest === '') return null;
  // Commas only as thousands separators, Indian or Western: "45,50" is no
  // ₹4,550 and is refused, not guessed.
  const [intPart, ...fraction] = rest.split('.');
  if (fraction.join('.').includes(',')) return null;
  if (intPart.includes(',') && !INDIAN_GROUPS.test(intPart) && !WESTERN_GROUPS.test(intPart)) return null;
  // Read as digits, not as a float: 1.005 must give 101 paise, and "1e3",
  // "0x10" or "Infinity" are no amount at all.
  const m = PLAIN_DECIMAL.exec(rest.replace(/,/g, ''));
  if (!m) return null;
  const whole = m[1] ?? '0';
  const frac = (m[2] ?? m[3] ?? '').padEnd(3, '0');
  const paise = Number(whole) * 100 + Number(frac.slice(0, 2)) + (Number(frac[2]) >= 5 ? 1 : 0);
  return Number.isSafeInteger(paise) ? paise : null;
}
