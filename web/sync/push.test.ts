// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { CloudTime, type CloudAdapter } from '../core/cloud';
import { browserStore, createLocalCloud } from '../core/cloud/local';
import { billChanged, mergeProfile, pushAll, writePushDoc, type PushBatch, type PushCore, type PushDoc } from './push';

const customer = (n: number): PushDoc => ({
  key: `customer:${n}:${n}`, collection: 'customers', docId: `customer_${n}`, op: 'merge', data: { name: `C${n}` },
});

/** A core holding `waiting` documents, handing them out in batches as the real one does. */
function fakeCore(waiting: PushDoc[]) {
  const calls: { prepare: string[][]; done: string[]; failed: [string, string][] } = { prepare: [], done: [], failed: [] };
  const queue = [...waiting];
  const core: PushCore = {
    async prepare(_uid, limit, skip) {
      calls.prepare.push(skip);
      const docs = queue.filter((d) => !skip.includes(d.key)).slice(0, limit);
      return { docs, held: 0, waiting: '' } satisfies PushBatch;
    },
    async done(key) {
      calls.done.push(key);
      queue.splice(queue.findIndex((d) => d.key === key), 1);
      return null;
    },
    async failed(key, error) {
      calls.failed.push([key, error]);
      return null;
    },
  };
  return { core, calls };
}

/** The local cloud, with chosen paths failing with a chosen code. */
function cloudFailing(fails: Record<string, string> = {}) {
  const local = createLocalCloud(browserStore());
  const written: string[] = [];
  const adapter: CloudAdapter = {
    ...local,
    async mergeDoc(path, data) {
      written.push(path);
      const code = Object.entries(fails).find(([p]) => path.endsWith(p))?.[1];
      if (code) throw { code, message: `refused ${path}` };
      return local.mergeDoc(path, data);
    },
  };
  return { adapter, local, written };
}

beforeEach(() => localStorage.clear());

describe('the push loop', () => {
  it('writes 120 documents in three batches and stops at the empty fourth', async () => {
    const { core, calls } = fakeCore(Array.from({ length: 120 }, (_, i) => customer(i + 1)));
    const { adapter, local } = cloudFailing();
    const r = await pushAll('u1', core, adapter);
    expect(r).toEqual({ sent: 120, refused: 0, held: 0, waiting: '' });
    expect(calls.prepare).toHaveLength(4);
    expect(await local.getDoc('users/u1/customers/customer_120')).toMatchObject({ name: 'C120', syncedAt: expect.any(CloudTime) });
  });

  it('reports a refused document once, skips it for the run, and tells the core to leave it out', async () => {
    const { core, calls } = fakeCore([customer(1), customer(2)]);
    const { adapter, written } = cloudFailing({ customer_1: 'permission-denied' });
    const r = await pushAll('u1', core, adapter);
    expect(r).toMatchObject({ sent: 1, refused: 1 });
    expect(calls.failed).toEqual([['customer:1:1', 'refused users/u1/customers/customer_1']]);
    expect(written.filter((p) => p.endsWith('customer_1'))).toHaveLength(1);
    expect(calls.prepare.slice(1)).toEqual([['customer:1:1']]);
  });

  it('ends the run at a failure that is not a refusal, after reporting it', async () => {
    const { core, calls } = fakeCore([customer(3), customer(4), customer(5), customer(6)]);
    const { adapter } = cloudFailing({ customer_5: 'unavailable' });
    await expect(pushAll('u1', core, adapter)).rejects.toThrow('upload customers/customer_5: refused users/u1/customers/customer_5');
    expect(calls.done).toEqual(['customer:3:3', 'customer:4:4']);
    expect(calls.failed.map(([k]) => k)).toEqual(['customer:5:5']);
  });

  it('passes the waiting reason on with an empty batch', async () => {
    const core: PushCore = { prepare: async () => ({ docs: [], held: 0, waiting: 'first_download' }), done: async () => null, failed: async () => null };
    expect(await pushAll('u1', core, cloudFailing().adapter)).toEqual({ sent: 0, refused: 0, held: 0, waiting: 'first_download' });
  });
});

describe('a bill as a new version', () => {
  const stored = { totalAmount: 100, paymentMode: 'CASH', timestamp: 5, lines: [{ itemName: 'Rice', quantity: 1.5, price: 40, subtotal: 60 }] };
  it.each([
    ['a paise of rounding', { totalAmount: 100.004 }, false],
    ['a rupee amount', { totalAmount: 100.01 }, true],
    ['a quantity within the same whole number', { lines: [{ itemName: ' Rice ', quantity: 1.9, price: 40, subtotal: 60 }] }, false],
    ['another payment mode', { paymentMode: 'UPI' }, true],
    ['a deletion', { isDeleted: true }, true],
    ['a text deletion flag', { isDeleted: 'true' }, false],
  ])('%s', (_what, pushed, changed) => {
    expect(billChanged(stored, pushed)).toBe(changed);
  });
  it('is never new against no stored bill', () => expect(billChanged(null, { totalAmount: 1 })).toBe(false));
});

describe("a PC's whole profile over the stored customer", () => {
  const base = { name: 'Ravi', phone: '981', address: '', isDeleted: false };
  // The phone set the number at 2000; M1's stamps are its edits' times.
  const stored = {
    ...base, phone: '982', syncedAt: new CloudTime(2_000),
    profileFields: { name: { value: 'Ravi', at: 500 }, phone: { value: '981', at: 500 } },
  };
  const push = (fields: Record<string, unknown>, at: number) =>
    ({ ...base, ...fields, profileEditedAt: at, profileBase: base });

  it.each([
    ['an earlier edit of the field the phone changed later', { phone: '983' }, 1_000, { phone: '982' }],
    ['a later edit of that field', { phone: '983' }, 3_000, { phone: '983' }],
    ['an earlier edit of another field', { address: 'Lane 9' }, 1_000, { phone: '982', address: 'Lane 9' }],
    ['a later edit of another field', { address: 'Lane 9' }, 3_000, { phone: '982', address: 'Lane 9' }],
  ])('keeps what is later field by field: %s', (_, fields, at, kept) => {
    const out = mergeProfile(stored, push(fields, at));
    expect({ ...stored, ...out }).toMatchObject(kept);
    expect(out).not.toHaveProperty('profileBase');
  });

  it("judges a PC's field by its stamp, not by when it reached the copy", () => {
    // C2 renamed at 1500 and its upload came at 2000; M1's rename at 1800 is later.
    const renamed = { ...base, name: 'Ravi K', syncedAt: new CloudTime(2_000),
      profileFields: { name: { value: 'Ravi K', at: 1_500 } } };
    const out = mergeProfile(renamed, push({ name: 'Ravi M' }, 1_800));
    expect(out).toMatchObject({ name: 'Ravi M', profileFields: { name: { value: 'Ravi M', at: 1_800 } } });
    expect(mergeProfile(renamed, push({ name: 'Ravi M' }, 1_200))).not.toHaveProperty('name');
  });

  it('writes the whole profile over a new document or without a base', () => {
    expect(mergeProfile(null, push({ phone: '983' }, 1))).toMatchObject({ phone: '983', name: 'Ravi' });
    const { profileBase: _, ...blind } = push({ phone: '983' }, 1);
    expect(mergeProfile(stored, blind)).toMatchObject({ phone: '983' });
  });

  it('merges through the stored document', async () => {
    const cloud = createLocalCloud(browserStore());
    await cloud.mergeDoc('users/u1/customers/customer_4', { ...base, phone: '982' });
    const data = push({ address: 'Lane 9' }, 1_000);
    await writePushDoc('u1', { key: 'customer:4:1', collection: 'customers', docId: 'customer_4', op: 'merge', data }, cloud);
    expect(await cloud.getDoc('users/u1/customers/customer_4')).toMatchObject({ phone: '982', address: 'Lane 9' });
    expect(await cloud.getDoc('users/u1/customers/customer_4')).not.toHaveProperty('profileBase');
  });
});

describe("a PC's whole item over the stored one", () => {
  const base = { name: 'Sugar', lastPrice: 45, mrp: 50, gstRate: 5, isDeleted: false };
  // What the PC sends beside its fields: stock is no profile field.
  const push = (fields: Record<string, unknown>, at: number) => ({
    ...base, ...fields, stockQuantity: 12, stockOpening: 20, uploadDevice: 'inst-m1', profileEditedAt: at,
    profileBase: base,
  });
  // The phone set the price at 2000; its stock is what the copy counted.
  const stored = { ...base, lastPrice: 48, stockQuantity: 9, syncedAt: new CloudTime(2_000) };

  it.each([
    ['an earlier price', { lastPrice: 46 }, 1_000, { lastPrice: 48, mrp: 50 }],
    ['a later price', { lastPrice: 46 }, 3_000, { lastPrice: 46, mrp: 50 }],
    ['an earlier MRP', { mrp: 55 }, 1_000, { lastPrice: 48, mrp: 55 }],
    ['a sale alone', {}, 3_000, { lastPrice: 48, mrp: 50, name: 'Sugar' }],
  ])('keeps the later edit of each field: %s', (_, fields, at, kept) => {
    const out = mergeProfile(stored, push(fields, at));
    expect({ ...stored, ...out }).toMatchObject({ ...kept, stockQuantity: 12 });
    expect(out).not.toHaveProperty('profileBase');
  });

  it('goes through the transaction for an item as for a customer', async () => {
    const cloud = createLocalCloud(browserStore());
    await cloud.mergeDoc('users/u1/items/item_4', stored);
    const data = push({ mrp: 55 }, 1_000);
    await writePushDoc('u1', { key: 'item:4:1', collection: 'items', docId: 'item_4', op: 'merge', data }, cloud);
    expect(await cloud.getDoc('users/u1/items/item_4')).toMatchObject({ lastPrice: 48, mrp: 55, stockQuantity: 12 });
  });
});

describe('writing one document', () => {
  const bill = (data: Record<string, unknown>, historyBy?: string): PushDoc => ({
    key: 'bill:7:9', collection: 'bills', docId: 'bill_D2_7', op: 'bill', data, historyBy,
  });

  it('keeps the stored bill as history only when it changed', async () => {
    const cloud = createLocalCloud(browserStore());
    await writePushDoc('u1', bill({ totalAmount: 100, uploadDevice: 'pc1' }), cloud);
    expect(await cloud.listDocs('users/u1/bill_history')).toEqual([]);
    await writePushDoc('u1', bill({ totalAmount: 100.004 }), cloud);
    expect(await cloud.listDocs('users/u1/bill_history')).toEqual([]);
    await writePushDoc('u1', bill({ totalAmount: 120, uploadDevice: 'pc1' }), cloud);
    const [h] = await cloud.listDocs('users/u1/bill_history');
    expect(h.data).toMatchObject({
      billCloudId: 'bill_D2_7', replacedBy: 'u1', replacedByName: '', replacedByDevice: 'pc1',
      version: { totalAmount: 100.004 }, replacedAt: expect.any(CloudTime),
    });
    expect(await cloud.getDoc('users/u1/bills/bill_D2_7')).toMatchObject({ totalAmount: 120 });
  });

  it('keeps a deletion stored by another device when an edit of the bill goes up', async () => {
    const cloud = createLocalCloud(browserStore());
    await writePushDoc('u1', bill({ totalAmount: 100, isDeleted: false }), cloud);
    await writePushDoc('u1', bill({ totalAmount: 100, isDeleted: true }), cloud);
    await writePushDoc('u1', bill({ totalAmount: 150, isDeleted: false }), cloud);
    expect(await cloud.getDoc('users/u1/bills/bill_D2_7')).toMatchObject({ totalAmount: 150, isDeleted: true });
  });

  it('deletes a khata entry beside its marker, and a loyalty row only when it is named', async () => {
    const cloud = createLocalCloud(browserStore());
    await cloud.mergeDoc('users/u1/transactions/txn_D2_4', { amount: 5 });
    await cloud.mergeDoc('users/u1/ly_coupons/c9', { code: 'X' });
    await writePushDoc('u1', { key: 'tomb:txn_D2_4:0', collection: 'deleted_txns', docId: 'txn_D2_4', op: 'delete_txn', data: { device: 'pc1' } }, cloud);
    expect(await cloud.getDoc('users/u1/transactions/txn_D2_4')).toBeNull();
    expect(await cloud.getDoc('users/u1/deleted_txns/txn_D2_4')).toEqual({ device: 'pc1', syncedAt: expect.any(CloudTime) });
    const mark = (data: Record<string, unknown>): PushDoc => ({ key: 'ly_del:1:1', collection: 'ly_deleted', docId: 'd1', op: 'delete_mark', data });
    await writePushDoc('u1', mark({ collection: 'ly_coupons' }), cloud);
    expect(await cloud.getDoc('users/u1/ly_coupons/c9')).not.toBeNull();
    expect(await cloud.getDoc('users/u1/ly_deleted/d1')).toMatchObject({ collection: 'ly_coupons' });
    await writePushDoc('u1', mark({ collection: 'ly_coupons', cloudId: 'c9' }), cloud);
    expect(await cloud.getDoc('users/u1/ly_coupons/c9')).toBeNull();
  });

  it('lands a batch whole or not at all in the local cloud', async () => {
    const cloud = createLocalCloud(browserStore());
    await expect(cloud.writeBatch([
      { kind: 'set', path: 'users/u1/a/1', data: { x: 1 } },
      { kind: 'set', path: 'users/u1/a', data: { x: 2 } },
    ])).rejects.toMatchObject({ code: 'invalid-argument' });
    expect(await cloud.getDoc('users/u1/a/1')).toBeNull();
  });
});
