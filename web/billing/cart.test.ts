import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api } from '../core/api';
import { OWNER_PERMS, useSession } from '../core/session';
import cases from '../../tests/data/cart-cases.json';
import couponCases from '../../tests/data/coupon-cases.json';
import type { GstOptions } from '../core/money';
import {
  applyOffers, billFor, cartStore, cashChips, couponDiscount, type CartCoupon, type CartLine, type Scheme,
} from './cart';
import { couponBenefitText } from '../loyalty/couponText';
import {
  billDiscountFrom, buildDraft, derive, discountLimit, generalItem, groupStyles, looksLikeCode, parseQtyPrefix, parseQtyWithUnit, parseRupees, readQtyBox, savedMoney,
} from './rules';
import type { CatalogItem, SavedBill } from './records';

const item = (id: number, pricePaise: number, extra: Partial<CatalogItem> = {}): CatalogItem =>
  generalItem(`Item ${id}`, pricePaise, { id, ...extra });

const line = (l: { pricePaise: number; qty: number; discount: number; discountType: string; gstRate: number | null }, i = 0): CartLine => ({
  key: `k${i}`, product: item(i + 1, l.pricePaise, { gstRate: l.gstRate }), qty: l.qty, pricePaise: l.pricePaise,
  discount: l.discount, discountType: l.discountType,
});

const NO_GST: GstOptions = { enabled: false, composition: false, exclusive: false, interState: false, defaultRate: 0 };

describe('couponDiscount on the shared coupon cases', () => {
  it.each(couponCases.map((c) => [c.name, c] as const))('%s', (_n, c) => {
    const coupon: CartCoupon = { code: 'C', title: '', minBillPaise: 0, ...c.coupon };
    expect(couponDiscount(coupon, c.subtotalPaise)).toBe(c.discountPaise);
  });
});

describe('billFor on the shared cart cases', () => {
  it.each(cases.bills.map((c) => [c.name, c] as const))('%s', (_n, c) => {
    const input = c.input;
    expect(billFor(input.lines.map(line), input.billDiscountPaise, input.gst, input.roundOff)).toMatchObject(c.expect);
  });
  it.each(cases.lines.map((c) => [c.name, c] as const))('line: %s', (_n, c) => {
    expect(billFor([line(c.line)], 0, NO_GST, false).lineTotals).toEqual([c.totalPaise]);
  });
});

describe('a text nothing matched', () => {
  it.each([
    ['8901234567890', true], ['SK-101', true], ['2000012345678', true],
    ['silk saree', false], ['sugar', false], ['चीनी 1', false],
  ])('%s reads as a code: %s', (text, code) => expect(looksLikeCode(text)).toBe(code));
});

describe('cart store', () => {
  beforeEach(() => {
    cartStore.setState({ held: [], lastBill: null });
    cartStore.getState().clear();
  });
  const s = () => cartStore.getState();

  it('merges scans of one item, but not after its price changed, nor loose items', () => {
    const sugar = item(7, 4500);
    s().addProduct(sugar);
    s().addProduct(sugar);
    expect(s().items.map((l) => l.qty)).toEqual([2]);
    s().updateLine(s().items[0].key, { pricePaise: 4000 });
    s().addProduct(sugar);
    expect(s().items.length).toBe(2);
    const rice = item(8, 6000, { loose: true, unit: 'Kg' });
    s().addProduct(rice);
    expect(s().editQtyKey).toBe(s().items[2].key);
    s().addProduct({ ...rice, scanQty: 0.5 }, 0.5);
    expect(s().items.length).toBe(4);
    s().addProduct(generalItem('General item', 1000));
    s().addProduct(generalItem('General item', 1000));
    s().addProduct(generalItem('General item', 2000));
    expect(s().items.slice(4).map((l) => l.qty)).toEqual([2, 1]);
  });

  it('opens no weight box for a loose item whose quantity was typed with it', () => {
    const rice = item(8, 6000, { loose: true, unit: 'Kg' });
    s().addProduct(rice, 0.5, true);
    expect(s().items[0].qty).toBe(0.5);
    expect(s().editQtyKey).toBeNull();
  });

  it('saves no bill while a quantity box holds a refused text, until it is typed again or the line goes', () => {
    const rice = item(8, 36000, { loose: true, unit: 'Kg' });
    s().addProduct(rice);
    s().addProduct(item(9, 1000));
    const [weighed, other] = s().items.map((l) => l.key);
    s().refuseQty(weighed, '1,5');
    const d = derive(s(), null, []);
    expect(d.canSave).toBe(false);
    expect(d.refusedLine?.key).toBe(weighed);
    s().setQty(weighed, 1.5);
    expect(derive(s(), null, []).canSave).toBe(true);
    s().refuseQty(weighed, '-1');
    s().remove(weighed);
    expect(derive(s(), null, []).canSave).toBe(true);
    // Held and brought back, the refusal comes with its line.
    s().refuseQty(other, 'x');
    s().hold();
    expect(s().refusedQty).toEqual({});
    s().recall(s().held[0].id);
    expect(derive(s(), null, []).refusedLine?.key).toBe(other);
    s().clear();
    expect(s().refusedQty).toEqual({});
  });

  it('lets the saved-bill panel go when the counter locks or another user takes it, not when the same user is read again', () => {
    const owner = { usersEnabled: true, locked: false, user: { id: 1, name: 'Owner', perms: OWNER_PERMS, isActive: true, staffPhone: '' }, perms: OWNER_PERMS };
    useSession.setState({ info: owner });
    s().finish({ id: 9, label: '9' } as SavedBill);
    useSession.setState({ info: { ...owner } });
    expect(s().lastBill?.id).toBe(9);
    useSession.setState({ info: { ...owner, locked: true, user: null } });
    expect(s().lastBill).toBeNull();
    useSession.setState({ info: null });
  });

  it('steps, removes and moves the selection', () => {
    s().addProduct(item(1, 100));
    s().addProduct(item(2, 100, { loose: true }), 0.25);
    s().addProduct(item(3, 100));
    const [a, b, c] = s().items.map((l) => l.key);
    s().step(b, 0.25);
    expect(s().items[1].qty).toBe(0.5);
    s().setQty(b, 0.1 + 0.2);
    expect(s().items[1].qty).toBe(0.3);
    s().remove(c);
    expect(s().selectedKey).toBe(b);
    s().step(a, -1);
    expect(s().items.map((l) => l.key)).toEqual([b]);
    s().select(null);
    s().moveSelection(-1);
    expect(s().selectedKey).toBe(b);
    s().remove(b);
    expect(s().selectedKey).toBe(null);
  });

  it('holds and recalls carts; the current cart goes to the front of the list', () => {
    s().addProduct(item(1, 100));
    s().setCustomer({ id: 5, name: 'Ravi', phone: '9876543210', udhaarPaise: 0 });
    s().hold();
    expect(s().items).toEqual([]);
    expect(s().customer).toBe(null);
    s().addProduct(item(2, 200));
    const first = s().held[0].id;
    s().recall(first);
    expect(s().customer?.name).toBe('Ravi');
    expect(s().held.map((h) => h.items[0].product.id)).toEqual([2]);
    expect(s().selectedKey).toBe(s().items[0].key);
    s().clear();
    expect(s().held.length).toBe(1);
  });

  it('drops udhaar and the typed old due when the customer is removed', () => {
    s().setCustomer({ id: 5, name: 'Ravi', phone: '9876543210', udhaarPaise: 30000 });
    s().setPayMode('UDHAAR');
    s().setExtra({ paidNow: '100', prevDue: '300' });
    s().setCustomer(null);
    expect([s().payMode, s().extra.paidNow, s().extra.prevDue]).toEqual(['CASH', '', '']);
  });

  it('sends a coupon of 50 and a manual discount of 20 as discountPaise 7000', () => {
    s().addProduct(item(1, 100000));
    s().setBillDiscount(2000);
    s().setCoupon({ code: 'SAVE50', title: '', kind: 'flat', percent: 0, flatPaise: 5000, maxDiscountPaise: 0, minBillPaise: 0 });
    const d = derive(s(), null, []);
    const draft = buildDraft(s(), d);
    expect([draft.discountPaise, draft.extra.couponDiscountPaise, draft.extra.couponCode, draft.totalPaise]).toEqual([7000, 5000, 'SAVE50', 93000]);
    expect(draft.cashGivenPaise).toBe(93000);
  });

  it('works out what to collect: credit note, old due, cash short and change', () => {
    s().addProduct(item(1, 20000));
    s().setCustomer({ id: 5, name: 'Ravi', phone: '9876543210', udhaarPaise: 30000 });
    s().setExtra({ prevDue: '500' });
    let d = derive(s(), null, []);
    expect([d.oldDueNow, d.collectNow]).toEqual([30000, 50000]);
    s().setCashGiven('400');
    d = derive(s(), null, []);
    expect([d.cashShort, d.canSave]).toEqual([true, false]);
    s().setCashGiven('600');
    expect(derive(s(), null, []).change).toBe(10000);
    s().setExtra({ prevDue: '' });
    s().setCreditNote({ id: 3, number: 'CN-3', remainingPaise: 99900 });
    s().setCashGiven('');
    d = derive(s(), null, []);
    const draft = buildDraft(s(), d);
    expect([d.due, draft.creditPaise, draft.creditNoteId, d.canSave]).toEqual([0, 20000, 3, true]);
  });

  it('puts a saved coupon back on a bill being changed, unless the cart moved on', async () => {
    const answer = { couponId: 1, code: 'SAVE50', title: '', kind: 'flat', percent: 0, flatPaise: 5000, maxDiscountPaise: 0, minBillPaise: 0, discountPaise: 5000 };
    const spy = vi.spyOn(api, 'couponCheck').mockResolvedValue(answer);
    const bill = {
      id: 9, label: '9', customer: null, discountPaise: 7000, paymentMode: 'UPI', subtotalPaise: 100000,
      extra: { couponCode: 'SAVE50', couponDiscountPaise: 5000 },
    } as unknown as SavedBill;
    s().startEdit(bill, [line({ pricePaise: 100000, qty: 1, discount: 0, discountType: 'FIXED', gstRate: null })], { ...s().extra });
    await vi.waitFor(() => expect(s().coupon?.code).toBe('SAVE50'));
    expect([s().billDiscountPaise, s().payMode, s().editing?.id]).toEqual([2000, 'UPI', 9]);
    expect(buildDraft(s(), derive(s(), null, [])).discountPaise).toBe(7000);
    s().startEdit(bill, [], { ...s().extra });
    s().clear();
    await Promise.resolve();
    expect(s().coupon).toBe(null);
    spy.mockRestore();
  });

  it('sends no GST and no buyer when GST is off for the bill', () => {
    s().addProduct(item(1, 11800, { gstRate: 18 }));
    s().setExtra({ gstOff: true, buyerName: 'Acme', buyerGstin: '27AAPFU0939F1ZV' });
    const shop = { name: 'S', setupDone: true, displayOnStart: false, gstEnabled: true, roundOff: true };
    const draft = buildDraft(s(), derive(s(), shop, []));
    expect([draft.gstLines, draft.gstTotals, draft.extra.buyerName, draft.extra.buyerGstin, draft.taxPaise]).toEqual([[], null, '', '', 0]);
    s().setExtra({ gstOff: false });
    expect(buildDraft(s(), derive(s(), shop, [])).gstTotals).toEqual({ taxablePaise: 10000, cgstPaise: 900, sgstPaise: 900, igstPaise: 0 });
  });
});

describe('counter rules', () => {
  it.each([
    [43750, [43800, 44000, 45000, 50000]],
    [200000, [200000]],
    [0, [0]],
    [9901, [10000, 50000, 200000]],
  ])('cashChips(%i)', (a, chips) => expect(cashChips(a)).toEqual(chips));

  it.each([
    ['500g', 'Kg', 0.5], ['1.25kg', 'Kg', 1.25], ['250 ml', 'Kg', null], ['2kg', 'Pcs', null], ['3', 'Pcs', 3],
    ['750ml', 'Ltr', 0.75], ['2 l', 'litre', 2], ['abc', 'Kg', null], ['1.5.2', 'Kg', null],
    // A length with its unit, as a weight is typed with its own.
    ['2.5 m', 'Mtr', 2.5], ['2.5 mtr', 'Mtr', 2.5], ['2 m', 'Mtr', 2], ['250 cm', 'Mtr', 2.5], ['3 metres', 'metre', 3],
    ['2 m', 'Kg', null], ['250 cm', 'Pcs', null], ['500g', 'Mtr', null], ['1 ml', 'Mtr', null],
  ])('parseQtyWithUnit(%s, %s)', (text, unit, v) => expect(parseQtyWithUnit(text, unit)).toBe(v));

  // The weight box takes what was typed as written or refuses it; a code goes to the scan.
  const apples = { unit: 'Kg', loose: true, trackStock: true, stock: 12 };
  it.each([
    ['1.5', { kind: 'qty', qty: 1.5 }], ['250g', { kind: 'qty', qty: 0.25 }], [' 2 kg ', { kind: 'qty', qty: 2 }],
    ['-1', { kind: 'wrong' }], ['1,5', { kind: 'wrong' }], ['0', { kind: 'wrong' }], ['1.5.2', { kind: 'wrong' }],
    ['250', { kind: 'ask', qty: 250 }], ['24', { kind: 'qty', qty: 24 }], ['', { kind: 'none' }],
    ['2100007010009', { kind: 'scan', code: '2100007010009' }], ['89012345', { kind: 'scan', code: '89012345' }],
  ])('the weight box reads %j', (text, entry) => expect(readQtyBox(text, apples)).toEqual(entry));

  it('asks about a weight beyond an empty stock, and never about pieces or untracked stock', () => {
    expect(readQtyBox('2', { ...apples, stock: 0 })).toEqual({ kind: 'ask', qty: 2 });
    expect(readQtyBox('250', { ...apples, loose: false, unit: 'Pcs' })).toEqual({ kind: 'qty', qty: 250 });
    expect(readQtyBox('250', { ...apples, trackStock: false })).toEqual({ kind: 'qty', qty: 250 });
  });

  it.each([
    ['3*sugar', 3, 'sugar', true], ['2.5 * rice', 2.5, 'rice', true], ['0*rice', 0.001, 'rice', true], ['1*rice', 1, 'rice', true],
    ['sugar', 1, 'sugar', false], ['8901234', 1, '8901234', false],
  ])('parseQtyPrefix(%s)', (text, qty, query, typed) => expect(parseQtyPrefix(text)).toEqual({ qty, query, typed }));

  it.each([
    ['₹1,250', 125000], ['Rs. 50/-', 5000], ['12.345', 1235], ['', null], ['-5', null], ['abc', null], ['.', null],
  ])('parseRupees(%s)', (text, v) => expect(parseRupees(text)).toBe(v));

  it.each([
    ['percent', 10, 99999, 0, 10000], ['percent', 150, 50000, 0, 50000], ['final', 900, 100000, 5000, 5000],
    ['final', 2000, 100000, 0, 0], ['amount', 20.5, 100000, 0, 2050],
  ] as const)('bill discount %s %d on %d with coupon %d is %d', (kind, n, sub, coupon, d) =>
    expect(billDiscountFrom(kind, n, sub, coupon)).toBe(d));

  // A cashier's 5% on a ₹999.99 subtotal is ₹49.99, one paisa of rounding allowed; the coupon's part is not theirs.
  it.each([
    [5, 99999, 0, 5000, null], [5, 99999, 0, 5001, 4999], [5, 99999, 3000, 500000, 4999], [5, 99999, 97000, 500000, null],
    [0, 10000, 0, 1, null], [0, 10000, 0, 2, 0], [100, 10000, 0, 999999, null],
  ])('discountLimit(%d%%, %d, coupon %d, asked %d) is %s', (pct, sub, coupon, asked, limit) =>
    expect(discountLimit(pct, sub, coupon, asked)).toBe(limit));

  const saved = (b: { total: number; mode: string; credit?: number; cash?: number; paidNow?: number; oldDue?: number }) => ({
    totalPaise: b.total, paymentMode: b.mode, creditPaise: b.credit ?? 0, cashGivenPaise: b.cash ?? 0,
    extra: { paidNowPaise: b.paidNow ?? 0, prevDuePaidPaise: b.oldDue ?? 0 },
  }) as unknown as SavedBill;
  it.each([
    ['an exchange: the credit note is not collected', saved({ total: 33000, mode: 'UPI', credit: 9000 }), null, [24000, 0, null]],
    ['cash with change', saved({ total: 46200, mode: 'CASH', cash: 50000 }), null, [46200, 3800, null]],
    ['cash taking the old due too', saved({ total: 20000, mode: 'CASH', cash: 50000, oldDue: 30000 }), null, [50000, 0, null]],
    ['udhaar with a part paid now', saved({ total: 100100, mode: 'UDHAAR', paidNow: 50050 }), null, [50050, 0, null]],
    ['a changed bill to collect more', saved({ total: 12500, mode: 'CASH', cash: 12500 }), 11500, [0, 0, 1000]],
    ['a changed bill to give back', saved({ total: 11500, mode: 'UPI' }), 12500, [0, 0, -1000]],
  ])('savedMoney: %s', (_n, bill, before, [collect, change, difference]) =>
    expect(savedMoney(bill, before)).toEqual({ collectPaise: collect, changePaise: change, differencePaise: difference }));

  it('coupons: cap, minimum bill and a flat coupon above the subtotal', () => {
    const pct: CartCoupon = { code: 'P', title: '', kind: 'percent', percent: 10, flatPaise: 0, maxDiscountPaise: 10000, minBillPaise: 50000 };
    expect(couponDiscount(pct, 200000)).toBe(10000);
    expect(couponDiscount(pct, 40000)).toBe(0);
    expect(couponDiscount({ ...pct, kind: 'flat', flatPaise: 90000, maxDiscountPaise: 0, minBillPaise: 0 }, 50000)).toBe(50000);
    expect(couponBenefitText(pct, 'off', 'up to', 'bills')).toBe('10% off (up to ₹100) · bills ₹500+');
  });

  it('folds the sizes of one style into one entry only with variants on', () => {
    const shirts = [1, 2, 3, 4].map((i) => item(i, 50000, { styleId: 9, trackStock: true, stock: i }));
    const list = [...shirts, item(5, 100)];
    expect(groupStyles(list, true)).toMatchObject([{ kind: 'style', count: 4, stock: 10 }, { kind: 'item' }]);
    expect(groupStyles(list, false).length).toBe(5);
  });
});

describe('offers', () => {
  const offer = (o: Partial<Scheme>): Scheme => ({
    id: 1, name: 'Offer', kind: 'BUY_GET', x: 2, y: 1, pricePaise: 0, productId: 1, category: '', startsAt: 0, endsAt: 0, isActive: true, ...o,
  });
  const ln = (qty: number, price: number, extra: Partial<CartLine> = {}, cat = ''): CartLine => ({
    key: 'a', product: item(1, price, { category: cat }), qty, pricePaise: price, discount: 0, discountType: 'PERCENTAGE', ...extra,
  });
  const total = (l: CartLine, offers: Scheme[]) => billFor(applyOffers([l], offers), 0, NO_GST, false).lineTotals[0];

  it.each([[2, 10000], [3, 10000], [5, 20000], [6, 20000]])('buy 2 get 1 at ₹50, qty %i', (q, t) =>
    expect(total(ln(q, 5000), [offer({})])).toBe(t));

  it.each([[3, 10000], [4, 14000]])('3 for ₹100 at ₹40, qty %i', (q, t) =>
    expect(total(ln(q, 4000), [offer({ kind: 'MULTI_PRICE', x: 3, pricePaise: 10000 })])).toBe(t));

  it('keeps a bigger own discount, picks the earlier of equal offers, and matches categories in any case', () => {
    const own10 = ln(3, 5000, { discount: 10 });
    expect(applyOffers([own10], [offer({ name: 'B2G1' })])[0].scheme).toBe('B2G1');
    expect(applyOffers([ln(3, 5000, { discount: 40 })], [offer({})])[0].scheme).toBe('');
    const two = [offer({ id: 1, name: 'first' }), offer({ id: 2, name: 'second' })];
    expect(applyOffers([ln(3, 5000)], two)[0].scheme).toBe('first');
    const dairy = offer({ productId: null, category: 'Dairy', name: 'dairy' });
    expect(applyOffers([ln(3, 5000, {}, 'dairy')], [dairy])[0].scheme).toBe('dairy');
    expect(applyOffers([{ ...ln(3, 5000, {}, 'dairy'), product: item(2, 5000, { category: 'dairy' }) }], [offer({})])[0].scheme).toBe('');
  });
});
