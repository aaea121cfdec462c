// The hosted adapter's calls into the document SDK, recorded: its emulator
// can't run on these machines.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const log: unknown[][] = [];
const SENTINEL = { sentinel: 'serverTimestamp' };

vi.mock('firebase/app', () => ({ initializeApp: () => ({}) }));
vi.mock('firebase/auth', () => ({ initializeAuth: () => ({ currentUser: null }), indexedDBLocalPersistence: {} }));
vi.mock('firebase/firestore', () => {
  class Timestamp {
    constructor(readonly ms: number) {}
    toMillis() {
      return this.ms;
    }
    static fromMillis(ms: number) {
      return new Timestamp(ms);
    }
  }
  class FirestoreError extends Error {
    constructor(readonly code: string, message: string) {
      super(message);
    }
  }
  let autoId = 0;
  const ref = (path: string) => ({ path, id: path.slice(path.lastIndexOf('/') + 1) });
  return {
    Timestamp,
    FirestoreError,
    getFirestore: () => ({}),
    serverTimestamp: () => SENTINEL,
    doc: (first: unknown, path?: string) =>
      typeof path === 'string' ? ref(path) : ref(`${(first as { path: string }).path}/auto${++autoId}`),
    collection: (_db: unknown, path: string) => ({ path }),
    where: (field: string, op: string, value: unknown) => ({ where: [field, op, value] }),
    query: (c: { path: string }, ...parts: unknown[]) => ({ path: c.path, parts }),
    getDocs: async (q: { path: string; parts?: unknown[] }) => {
      log.push(['getDocs', q.path, q.parts]);
      return { docs: [{ id: 'bill_3', data: () => ({ totalAmount: 12.5, timestamp: 5, syncedAt: new Timestamp(9) }) }] };
    },
    setDoc: async (r: { path: string }, data: unknown, opts?: unknown) => {
      log.push(['setDoc', r.path, data, opts]);
      if (r.path.endsWith('/refused')) throw new FirestoreError('permission-denied', 'Missing or insufficient permissions.');
    },
    writeBatch: () => ({
      delete: (r: { path: string }) => log.push(['batch.delete', r.path]),
      set: (r: { path: string }, data: unknown, opts?: unknown) => log.push(['batch.set', r.path, data, opts]),
      commit: async () => log.push(['batch.commit']),
    }),
    documentId: () => '__name__',
    orderBy: (field: string, dir?: string) => ({ orderBy: [field, dir] }),
    startAfter: (...values: unknown[]) => ({ startAfter: values }),
    limit: (n: number) => ({ limit: n }),
    onSnapshot: (target: unknown, next: (snap: unknown) => void) => {
      log.push(['onSnapshot', target]);
      const doc = (id: string, pending: boolean) => ({ id, data: () => ({ at: new Timestamp(9) }), metadata: { hasPendingWrites: pending } });
      next({
        metadata: { fromCache: true, hasPendingWrites: true },
        size: 3,
        exists: () => false,
        docChanges: () => [
          { type: 'added', doc: doc('a', false) }, { type: 'removed', doc: doc('r', false) }, { type: 'modified', doc: doc('m', true) },
        ],
      });
      return () => log.push(['unsubscribe']);
    },
    runTransaction: async (_db: unknown, body: (t: unknown) => Promise<void>) => {
      await body({
        get: async (r: { path: string }) => {
          log.push(['tx.get', r.path]);
          return { exists: () => true, data: () => ({ totalAmount: 100 }) };
        },
        set: (r: { path: string }, data: unknown, opts?: unknown) => log.push(['tx.set', r.path, data, opts]),
      });
    },
  };
});

const { createFirebaseCloud } = await import('./firebase');
const { writePushDoc } = await import('../../sync/push');
const { CloudTime, DOC_ID, errorCode } = await import('./adapter');
const { Timestamp } = await import('firebase/firestore');

const config = { apiKey: 'k', authDomain: 'd', projectId: 'p', appId: 'a' };

describe('the hosted adapter', () => {
  beforeEach(() => {
    log.length = 0;
  });

  it('merges a document with the server time', async () => {
    await writePushDoc('u1', { key: 'customer:1:1', collection: 'customers', docId: 'c1', op: 'merge', data: { name: 'A' } }, createFirebaseCloud(config as never));
    expect(log).toEqual([['setDoc', 'users/u1/customers/c1', { name: 'A', syncedAt: SENTINEL }, { merge: true }]]);
  });

  it('deletes, then sets, then commits one batch', async () => {
    await writePushDoc('u1', { key: 'tomb:t1:0', collection: 'deleted_txns', docId: 't1', op: 'delete_txn', data: { device: 'pc' } }, createFirebaseCloud(config as never));
    expect(log).toEqual([
      ['batch.delete', 'users/u1/transactions/t1'],
      ['batch.set', 'users/u1/deleted_txns/t1', { device: 'pc', syncedAt: SENTINEL }, undefined],
      ['batch.commit'],
    ]);
  });

  it('reads the bill, adds its history under a new id, then merges it, in one transaction', async () => {
    await writePushDoc('u1', { key: 'bill:7:9', collection: 'bills', docId: 'b7', op: 'bill', data: { totalAmount: 120 }, historyBy: 'Owner' }, createFirebaseCloud(config as never));
    expect(log.map((e) => e.slice(0, 2))).toEqual([
      ['tx.get', 'users/u1/bills/b7'], ['tx.set', 'users/u1/bill_history/auto1'], ['tx.set', 'users/u1/bills/b7'],
    ]);
    expect(log[1][2]).toMatchObject({ billCloudId: 'b7', version: { totalAmount: 100 }, replacedByName: 'Owner', replacedBy: 'u1' });
    expect(log[2][3]).toEqual({ merge: true });
  });

  it('hands the service error code back', async () => {
    const failure = await createFirebaseCloud(config as never).mergeDoc('users/u1/x/refused', {}).catch((e: unknown) => e);
    expect(errorCode(failure)).toBe('permission-denied');
  });

  it('reads a page from a time, after the last document, ties broken by id', async () => {
    const cloud = createFirebaseCloud(config as never);
    const page = await cloud.queryPage('users/u1/customers', {
      orderBy: 'syncedAt', from: new CloudTime(1000), after: { id: 'c1', data: { syncedAt: new CloudTime(1200) } }, limit: 300,
    });
    expect(log).toEqual([['getDocs', 'users/u1/customers', [
      { where: ['syncedAt', '>=', Timestamp.fromMillis(1000)] }, { orderBy: ['syncedAt', 'asc'] }, { orderBy: ['__name__', 'asc'] },
      { startAfter: [Timestamp.fromMillis(1200), 'c1'] }, { limit: 300 },
    ]]]);
    expect(page).toEqual([{ id: 'bill_3', data: { totalAmount: 12.5, timestamp: 5, syncedAt: new CloudTime(9) } }]);
    log.length = 0;
    await cloud.queryPage('users/u1/items', { orderBy: DOC_ID, after: { id: 'i9', data: {} }, limit: 300 });
    expect(log[0][2]).toEqual([{ orderBy: ['__name__', 'asc'] }, { startAfter: ['i9'] }, { limit: 300 }]);
    log.length = 0;
    await cloud.newestValue('users/u1/stock_events', 'syncedAt');
    expect(log[0][2]).toEqual([{ orderBy: ['syncedAt', 'desc'] }, { orderBy: ['__name__', 'desc'] }, { limit: 1 }]);
  });

  it('listens with the snapshot\'s cache and pending-write marks, removed documents left out', async () => {
    const cloud = createFirebaseCloud(config as never);
    await cloud.newestValue('users/u1/x', 'syncedAt');  // the SDK is loaded
    log.length = 0;
    const got: unknown[] = [];
    const stop = cloud.listenCollection('users/u1/bills', { field: 'syncedAt', from: new CloudTime(7) }, (s) => got.push(s), () => {});
    cloud.listenDoc('users/u1/owner/profile', (s) => got.push(s), () => {});
    await Promise.resolve();
    expect(log[0]).toEqual(['onSnapshot', { path: 'users/u1/bills', parts: [{ where: ['syncedAt', '>=', Timestamp.fromMillis(7)] }, { orderBy: ['syncedAt', undefined] }] }]);
    expect(got).toEqual([
      { fromCache: true, hasPendingWrites: true, size: 3, changes: [
        { id: 'a', data: { at: new CloudTime(9) }, hasPendingWrites: false }, { id: 'm', data: { at: new CloudTime(9) }, hasPendingWrites: true },
      ] },
      { data: null, fromCache: true, hasPendingWrites: true },
    ]);
    stop();
    expect(log.at(-1)).toEqual(['unsubscribe']);
  });
});
