// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { notAvailable } from '../core/api';
import { CloudTime, type CloudAdapter, type DocData } from '../core/cloud';
import { browserStore, createLocalCloud } from '../core/cloud/local';
import { useProblems, useToasts } from '../core/problems';
import { syncNow, useSync } from '../core/sync';
import { updateHooks } from '../core/update';
import { plainTimes, type CloudDoc, type Cursor, type SyncCore } from './docs';
import { startListeners } from './listeners';
import { createEngine, type PullDeps } from './pull';
import { restoreCollection, restoreFromCloud } from './restore';
import { startSync } from './store';
import '../core/groups';

/** A core that keeps what it was handed: cursors move as the real one moves them. */
function fakeCore(opts: {
  failKinds?: string[]; savesNone?: string[]; missing?: (kind: string, docs: CloudDoc[]) => [string, string][];
  deletedBills?: string[];
} = {}) {
  const log: string[] = [];
  const applied: { kind: string; ids: string[]; moveCursor?: false }[] = [];
  const cursors = new Map<string, number>();
  const have = new Set<string>();
  let finished: Cursor[] | null = null;
  const newest = (docs: CloudDoc[]) => Math.max(0, ...docs.map((d) => Number(d.data.syncedAt) || 0));
  const core: SyncCore = {
    async restoreBegin() {
      log.push('begin');
      return null;
    },
    async restoreApply(kind, docs) {
      log.push(`apply ${kind} ${docs.length}`);
      if (opts.failKinds?.includes(kind)) throw { code: 'db', message: `database: ${kind}` };
      applied.push({ kind, ids: docs.map((d) => d.id) });
      const none = opts.savesNone?.includes(kind);
      return { saved: none ? 0 : docs.length, skipped: none ? docs.length : 0, newestSyncedAt: none ? 0 : newest(docs) };
    },
    async restoreFinish(_uid, c) {
      log.push('finish');
      finished = c;
      return null;
    },
    async syncCursors() {
      return [...cursors.entries()];
    },
    async pullMissing(kind, docs) {
      log.push(`missing ${kind}`);
      return (opts.missing?.(kind, docs) ?? []).filter(([c, id]) => !have.has(`${c}/${id}`));
    },
    async pullApply(kind, docs, moveCursor) {
      log.push(`pull ${kind} ${docs.map((d) => d.id).join(',')}${moveCursor === false ? ' held' : ''}`);
      applied.push({ kind, ids: docs.map((d) => d.id), moveCursor });
      docs.forEach((d) => have.add(`${kind}/${d.id}`));
      if (moveCursor !== false && newest(docs) > 0) cursors.set(kind, Math.max(cursors.get(kind) ?? 0, newest(docs)));
      return { applied: docs.length, skipped: 0, newestSyncedAt: newest(docs), deletedBills: kind === 'bills' ? opts.deletedBills ?? [] : [] };
    },
    async pullShop() {
      log.push('shop');
      return false;
    },
  };
  return { core, log, applied, cursors, finished: () => finished };
}

type Spied = CloudAdapter & { reads: string[]; listens: string[]; fail: Map<string, (e: unknown) => void> };

/** The local stand-in, recording its reads and listeners. */
function spiedCloud(): Spied {
  const local = createLocalCloud(browserStore());
  const c: Spied = {
    ...local,
    reads: [],
    listens: [],
    fail: new Map(),
    queryPage(path, q) {
      c.reads.push(path);
      return local.queryPage(path, q);
    },
    listDocs(path) {
      c.reads.push(path);
      return local.listDocs(path);
    },
    listenCollection(path, q, cb, onError) {
      c.listens.push(path);
      c.fail.set(path, onError);
      return local.listenCollection(path, q, cb, onError);
    },
  };
  return c;
}

const put = (cloud: CloudAdapter, docs: Record<string, DocData>) =>
  cloud.writeBatch(Object.entries(docs).map(([path, data]) => ({ kind: 'set' as const, path: `users/u1/${path}`, data })));

const many = (collection: string, n: number, at = (i: number) => 1000 + i) =>
  Object.fromEntries(Array.from({ length: n }, (_, i) => [`${collection}/d${String(i).padStart(4, '0')}`, { syncedAt: new CloudTime(at(i)) }]));

const pullDeps = (core: SyncCore, cloud: CloudAdapter): PullDeps => ({
  core, cloud, staffIfLinked: async () => false, reloadSession: async () => null,
});

/** Lets the promises and zero-delay timers of the listeners run out. */
async function settle() {
  for (let i = 0; i < 30; i++) await new Promise((r) => setTimeout(r, 0));
}

beforeEach(() => localStorage.clear());

describe('the times in a document', () => {
  it('become whole Unix ms at any depth, and nothing else changes', () => {
    const at = new Date(1_700_000_000_123);
    expect(plainTimes({ a: new CloudTime(1000.9), lines: [{ at, n: 2 }, 'x'], o: { deep: [new CloudTime(5)] }, s: 'syncedAt', z: null }))
      .toEqual({ a: 1000, lines: [{ at: 1_700_000_000_123, n: 2 }, 'x'], o: { deep: [5] }, s: 'syncedAt', z: null });
  });
});

describe('the collection loop', () => {
  it.each([
    [300, [300]],
    [301, [300, 1]],
  ])('reads %i documents in pages and hands over each non-empty one', async (n, pages) => {
    const cloud = spiedCloud();
    const { core, log } = fakeCore();
    await put(cloud, many('items', n));
    const counts: number[] = [];
    expect(await restoreCollection('u1', 'items', (c) => counts.push(c), { core, cloud })).toBe(1000 + n - 1);
    expect(cloud.reads).toEqual(['users/u1/items', 'users/u1/items']);
    expect(log).toEqual(pages.map((p) => `apply items ${p}`));
    expect(counts).toEqual(pages.map((_, i) => pages.slice(0, i + 1).reduce((a, b) => a + b)));
  });

  it('fills a bill\'s lines from its items only when it has no list of lines', async () => {
    const cloud = spiedCloud();
    const { core, applied } = fakeCore();
    let handed: CloudDoc[] = [];
    const keep: SyncCore = { ...core, restoreApply: async (kind, docs) => ((handed = docs), core.restoreApply(kind, docs)) };
    await put(cloud, {
      'bills/b1': { lines: [{ itemName: 'Rice' }] },
      'bills/b2': { lines: 'broken' },
      'bills/b2/items/l1': { itemName: 'Dal', at: new CloudTime(7) },
      'bills/b1/items/l9': { itemName: 'never read' },
    });
    await restoreCollection('u1', 'bills', undefined, { core: keep, cloud });
    expect(applied[0].ids).toEqual(['b1', 'b2']);
    expect(handed.map((d) => d.data.lines)).toEqual([[{ itemName: 'Rice' }], [{ itemName: 'Dal', at: 7 }]]);
    expect(cloud.reads.filter((p) => p.endsWith('/items'))).toEqual(['users/u1/bills/b2/items']);
  });
});

describe('the restore', () => {
  it('restores the stock events and keeps no cursor for a collection that saved nothing', async () => {
    const cloud = spiedCloud();
    const { core, log, finished } = fakeCore({ savesNone: ['customers'] });
    await put(cloud, {
      'stock_events/e1': { syncedAt: new CloudTime(400) },
      'stock_events/e2': { syncedAt: new CloudTime(1000) },
      'owner/profile': { shopName: 'A' },
      'items/i1': { syncedAt: new CloudTime(50) },
      'customers/c1': { syncedAt: new CloudTime(60) },
      'credit_notes/n1': { syncedAt: new CloudTime(70) },
      'suppliers/s1': { syncedAt: new CloudTime(80) },
    });
    const progress: string[] = [];
    await restoreFromCloud('u1', (step, n) => progress.push(`${step} ${n}`), { core, cloud });
    expect(finished()).toEqual([['items', 50], ['stock_events', 1000], ['credit_notes', 70]]);
    expect(log[0]).toBe('begin');
    expect(log.at(-1)).toBe('finish');
    expect(log).toContain('apply stock_events 2');
    expect(progress).toEqual(['owner 0', 'owner 1', 'items 0', 'items 1', 'customers 0', 'customers 1', 'bills 0', 'transactions 0', 'suppliers 0', 'suppliers 1']);
  });

  it.each([
    ['credit_notes', true],
    ['purchases', true],
    ['customers', false],
  ])('with "%s" failing reaches the finish: %s', async (kind, finishes) => {
    const cloud = spiedCloud();
    const { core, log } = fakeCore({ failKinds: [kind] });
    await put(cloud, { [`${kind}/x1`]: { syncedAt: new CloudTime(5) }, 'bills/b1': { lines: [] } });
    const run = restoreFromCloud('u1', () => {}, { core, cloud });
    if (finishes) await run;
    else await expect(run).rejects.toMatchObject({ message: 'database: customers' });
    expect(log.includes('finish')).toBe(finishes);
    expect(log.includes('apply bills 1')).toBe(finishes);
  });

  it('starts each pull from before its pages, so what was written meanwhile comes again', async () => {
    const cloud = spiedCloud();
    const { core, finished } = fakeCore();
    await put(cloud, { 'customers/c1': { syncedAt: new CloudTime(60) }, 'transactions/t1': { syncedAt: new CloudTime(100) } });
    const read = cloud.queryPage;
    let written = false;
    cloud.queryPage = async (path, q) => {
      // Another PC sells while this one reads the entries.
      if (path.endsWith('/transactions') && q.orderBy !== 'syncedAt' && !written) {
        written = true;
        await put(cloud, { 'transactions/t9': { syncedAt: new CloudTime(900) } });
      }
      return read(path, q);
    };
    await restoreFromCloud('u1', () => {}, { core, cloud });
    expect(finished()).toEqual([['customers', 60], ['transactions', 100]]);
  });

  it('has nothing to do with a core that cannot restore', async () => {
    const { core, log } = fakeCore();
    const without = { ...core, restoreBegin: () => Promise.reject(notAvailable('restore_begin')) };
    await restoreFromCloud('u1', () => {}, { core: without, cloud: spiedCloud() });
    expect(log).toEqual([]);
  });
});

describe('the pull', () => {
  it('counts no change for a page that only holds the cursor\'s own documents', async () => {
    const cloud = spiedCloud();
    const fake = fakeCore();
    fake.cursors.set('customers', 1000);
    await put(cloud, { 'customers/c1': { syncedAt: new CloudTime(1000.4) }, 'customers/c2': { syncedAt: new CloudTime(1000) }, 'customers/old': { syncedAt: new CloudTime(999) } });
    const engine = createEngine(pullDeps(fake.core, cloud));
    expect(await engine.fullPull('u1', true)).toBe(0);
    expect(fake.log).toContain('pull customers c2,c1');
    await put(cloud, { 'customers/c3': { syncedAt: new CloudTime(1001) } });
    expect(await engine.fullPull('u1', true)).toBe(1);
  });

  it('reads and applies the customer a bill names first, holding the cursor', async () => {
    const cloud = spiedCloud();
    const fake = fakeCore({ missing: (kind, docs) => (kind === 'bills' ? docs.map((d) => ['customers', String(d.data.customerCloudId)]) : []) });
    fake.cursors.set('bills', 1);
    await put(cloud, {
      'bills/b1': { customerCloudId: 'c9', syncedAt: new CloudTime(500) },
      'customers/c9': { name: 'Asha', syncedAt: new CloudTime(900) },
    });
    const engine = createEngine(pullDeps(fake.core, cloud));
    const docs = (await cloud.queryPage('users/u1/bills', { orderBy: 'syncedAt', limit: 10 })).map((d) => ({ id: d.id, data: plainTimes(d.data) as DocData }));
    expect(await engine.applyPulled('u1', 'bills', docs, 1)).toBe(1);
    expect(fake.log).toEqual(['missing bills', 'missing customers', 'pull customers c9 held', 'missing bills', 'pull bills b1']);
    expect(fake.cursors.get('customers')).toBeUndefined();
  });

  it('tells the shopkeeper of each bill edited here that a deletion elsewhere took back', async () => {
    useToasts.setState({ toasts: [] });
    const fake = fakeCore({ deletedBills: ['C2-7', '12'] });
    const engine = createEngine(pullDeps(fake.core, spiedCloud()));
    await engine.applyPulled('u1', 'bills', [{ id: 'bill_C2_7', data: { syncedAt: 5 } }], 0);
    expect(useToasts.getState().toasts.map((x) => x.text)).toEqual([
      'Bill C2-7 was deleted on another device. Your changes to it were not kept and its stock is back.',
      'Bill 12 was deleted on another device. Your changes to it were not kept and its stock is back.',
    ]);
  });

  it('applies a page without a reference the cloud does not have', async () => {
    const cloud = spiedCloud();
    const fake = fakeCore({ missing: () => [['customers', 'gone']] });
    const engine = createEngine(pullDeps(fake.core, cloud));
    await engine.applyPulled('u1', 'bills', [{ id: 'b1', data: { syncedAt: 5 } }], 0);
    expect(fake.log).toEqual(['missing bills', 'pull bills b1']);
  });
});

describe('the shop pull', () => {
  afterEach(() => vi.useRealTimers());

  it('reads the two documents at most once in five minutes, and reloads the counter user after a staff change', async () => {
    vi.useFakeTimers();
    const cloud = spiedCloud();
    const fake = fakeCore();
    const shops: unknown[][] = [];
    const reloads: number[] = [];
    const core = { ...fake.core, pullShop: async (p: DocData | null, st: DocData | null) => (shops.push([p, st]), true) };
    const engine = createEngine({ core, cloud, staffIfLinked: async () => true, reloadSession: async () => reloads.push(1) });
    await put(cloud, { 'owner/profile': { shopName: 'A', at: new CloudTime(3.7) } });
    expect(await engine.shopPull('u1')).toBe(true);
    expect(shops).toEqual([[{ shopName: 'A', at: 3 }, null]]);
    expect(reloads).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(299_000);
    expect(await engine.shopPull('u1')).toBe(false);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(await engine.shopPull('u1')).toBe(true);
    expect(shops).toHaveLength(2);
  });
});

describe('the live listeners', () => {
  it('start again once after a snapshot of 250 documents, from the cursor it reached', async () => {
    const cloud = spiedCloud();
    const fake = fakeCore();
    fake.cursors.set('customers', 0);
    await put(cloud, many('customers', 250));
    const applied: number[] = [];
    const set = startListeners('u1', createEngine(pullDeps(fake.core, cloud)), pullDeps(fake.core, cloud), {
      onApplied: (n) => applied.push(n), onAlive: () => {},
    });
    await settle();
    expect(cloud.listens.filter((p) => p === 'users/u1/customers')).toHaveLength(2);
    expect(fake.cursors.get('customers')).toBe(1249);
    expect(applied).toEqual([250]);
    expect(set.healthy()).toBe(true);
    set.stop();
    expect(set.healthy()).toBe(false);
  });
});

describe('the sync store', () => {
  afterEach(() => {
    vi.useRealTimers();
    useSync.setState({ version: 0, lastPullAt: 0, lastPushAt: 0, error: null, held: 0, pushWaiting: '' });
  });

  it('runs only the push on a second tick within the minute, and pulls again while a listener is down', async () => {
    vi.useFakeTimers();
    const cloud = spiedCloud();
    const fake = fakeCore();
    fake.cursors.set('customers', 0);
    await put(cloud, { 'customers/c1': { syncedAt: new CloudTime(10) } });
    const pushes: string[] = [];
    const deps = { ...pullDeps(fake.core, cloud), push: async (uid: string) => (pushes.push(uid), { sent: 0, refused: 0, held: 2, waiting: '' }) };
    const fullPulls = () => cloud.reads.length;
    const stop = startSync('u1', deps, createEngine(deps));
    await vi.advanceTimersByTimeAsync(0);
    expect([pushes.length, fullPulls()]).toEqual([1, 1]);
    expect(useSync.getState()).toMatchObject({ held: 2, pushWaiting: '', version: 1, pulling: false, error: null });
    expect(updateHooks.upload).not.toBeNull();

    // Another page writes into the store: the push-only tick's re-read feeds the listener.
    const stored = JSON.parse(localStorage.getItem('tv.cloud.docs')!);
    localStorage.setItem('tv.cloud.docs', JSON.stringify({ ...stored, 'users/u1/customers/c2': { syncedAt: { $time: 20 } } }));
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect([pushes.length, fullPulls()]).toEqual([2, 1]);
    expect(fake.log.at(-1)).toBe('pull customers c2');
    expect(useSync.getState().version).toBe(2);

    cloud.fail.get('users/u1/customers')!({ code: 'unavailable' });
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect([pushes.length, fullPulls()]).toEqual([3, 2]);
    await vi.advanceTimersByTimeAsync(61_000);
    expect(cloud.listens.filter((p) => p === 'users/u1/customers')).toHaveLength(2);
    const pulls = fullPulls();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fullPulls()).toBe(pulls);

    void syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(fullPulls()).toBe(pulls + 1);
    stop();
    const pushed = pushes.length;
    void syncNow();
    await vi.advanceTimersByTimeAsync(120_000);
    expect([pushes.length, fullPulls()]).toEqual([pushed, pulls + 1]);
    expect(updateHooks.upload).toBeNull();
  });

  it('keeps the push failure and the pull going, and a pull failure over it', async () => {
    vi.useFakeTimers();
    const cloud = spiedCloud();
    const fake = fakeCore();
    let locked = true;
    const failing = { ...fake.core, syncCursors: () => (locked ? Promise.reject({ code: 'db', message: 'database: locked' }) : fake.core.syncCursors()) };
    const deps = { ...pullDeps(failing, cloud), push: () => Promise.reject(new Error('upload customers/c1: offline')) };
    const stop = startSync('u1', deps, createEngine(deps));
    await vi.advanceTimersByTimeAsync(0);
    expect(useSync.getState()).toMatchObject({ error: 'database: locked', pulling: false, lastPullAt: 0 });
    locked = false;
    void syncNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(useSync.getState()).toMatchObject({ error: 'upload customers/c1: offline', lastPullAt: Date.now() });
    expect(useProblems.getState().errors.map((e) => e.text).filter((t) => t.startsWith('upload'))).toHaveLength(2);
    void syncNow();
    await vi.advanceTimersByTimeAsync(0);
    // The same failure again is not listed again.
    expect(useProblems.getState().errors.filter((e) => e.text.startsWith('upload'))).toHaveLength(2);
    stop();
  });

  it('leaves no error and no listeners when the core has no download', async () => {
    vi.useFakeTimers();
    const cloud = spiedCloud();
    const fake = fakeCore();
    const without = { ...fake.core, syncCursors: () => Promise.reject(notAvailable('sync_cursors')) };
    const deps = { ...pullDeps(without, cloud), push: async () => ({ sent: 0, refused: 0, held: 0, waiting: 'first_download' }) };
    const stop = startSync('u1', deps, createEngine(deps));
    await vi.advanceTimersByTimeAsync(0);
    expect(useSync.getState()).toMatchObject({ error: null, lastPullAt: 0, lastPushAt: 0, pushWaiting: 'first_download' });
    expect(cloud.listens).toEqual([]);
    stop();
  });

  it('asks for no download while the upload waits for the first one, though the core answers the cursors', async () => {
    vi.useFakeTimers();
    const cloud = spiedCloud();
    const fake = fakeCore();
    fake.cursors.set('customers', 0);
    await put(cloud, { 'customers/c1': { syncedAt: new CloudTime(10) } });
    for (const waiting of ['first_download', 'not_logged_in']) {
      const deps = { ...pullDeps(fake.core, cloud), push: async () => ({ sent: 0, refused: 0, held: 0, waiting }) };
      const stop = startSync('u1', deps, createEngine(deps));
      await vi.advanceTimersByTimeAsync(0);
      window.dispatchEvent(new Event('focus'));
      await vi.advanceTimersByTimeAsync(0);
      expect(useSync.getState()).toMatchObject({ error: null, lastPullAt: 0, pulling: false, pushWaiting: waiting });
      expect([cloud.reads.length, cloud.listens.length, fake.log.length]).toEqual([0, 0, 0]);
      stop();
    }
  });
});
