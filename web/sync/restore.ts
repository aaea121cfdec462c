// Restoring a shop from its cloud copy onto this PC, once per account: the
// collections page by page to the core, then the cursors the pulls start from.
import { isNotAvailable } from '../core/api';
import { cloud as liveCloud, CloudTime, DOC_ID, type CloudAdapter, type DocSnap } from '../core/cloud';
import {
  CURSOR_ONLY_COLLECTIONS, LINES_APART, RESTORE_COLLECTIONS, RESTORED_ALONE, type RestoreCollection,
} from '../core/contract';
import { cloudDoc, coreSync, count, type CloudDoc, type Cursor, type SyncCore } from './docs';

/** The steps the screen shows; "suppliers" stands for the collections restored alone. */
export const RESTORE_STEPS = ['owner', 'items', 'customers', 'bills', 'transactions', 'suppliers'] as const satisfies
  readonly RestoreCollection[];
export type RestoreStep = (typeof RESTORE_STEPS)[number];

export const SUPPLIER_COLLECTIONS: readonly string[] = RESTORED_ALONE;
/** The rest, restored after "transactions"; a failure of any is let go. */
const AFTER_TRANSACTIONS = RESTORE_COLLECTIONS.filter(
  (c) => !(RESTORE_STEPS as readonly string[]).includes(c) && !SUPPLIER_COLLECTIONS.includes(c));
/** Never downloaded: the pull starts after their newest document. */
const CURSOR_ONLY: readonly string[] = CURSOR_ONLY_COLLECTIONS;
const LINES_APART_BY: Partial<Record<string, string>> = LINES_APART;
export const RESTORE_PAGE = 300;

export interface RestoreDeps {
  core: SyncCore;
  cloud: CloudAdapter;
}

const live: RestoreDeps = { core: coreSync, cloud: liveCloud };

async function restoreDoc(uid: string, kind: string, d: DocSnap, cloud: CloudAdapter): Promise<CloudDoc> {
  const doc = cloudDoc(d);
  const apart = LINES_APART_BY[kind];
  if (apart && !Array.isArray(doc.data.lines)) {
    const items = await cloud.listDocs(`users/${uid}/${kind}/${d.id}/${apart}`);
    doc.data = { ...doc.data, lines: items.map((i) => cloudDoc(i).data) };
  }
  return doc;
}

/** Hands a whole collection over, page by page; answers the newest `syncedAt` the core saved. */
export async function restoreCollection(
  uid: string, kind: string, progress: ((n: number) => void) | undefined, deps: RestoreDeps = live,
): Promise<number> {
  let after: DocSnap | undefined;
  let handed = 0;
  let newest = 0;
  for (;;) {
    const page = await deps.cloud.queryPage(`users/${uid}/${kind}`, { orderBy: DOC_ID, after, limit: RESTORE_PAGE });
    if (!page.length) break;
    const docs = await Promise.all(page.map((d) => restoreDoc(uid, kind, d, deps.cloud)));
    const r = await deps.core.restoreApply(kind, docs);
    newest = Math.max(newest, count(r?.newestSyncedAt));
    handed += page.length;
    progress?.(handed);
    after = page[page.length - 1];
    if (page.length < RESTORE_PAGE) break;
  }
  return newest;
}

/** The suppliers, their purchases and payments; a collection that fails is let go. Answers the documents handed over. */
export async function restoreSupplierCollections(
  uid: string, progress?: (n: number) => void, deps: RestoreDeps = live,
): Promise<number> {
  let total = 0;
  for (const kind of SUPPLIER_COLLECTIONS) {
    let mine = 0;
    await restoreCollection(uid, kind, (n) => {
      mine = n;
      progress?.(total + n);
    }, deps).catch(() => {});
    total += mine;
  }
  return total;
}

/** The newest `syncedAt` of a collection in whole ms; 0 when it can't be read. */
async function newestSyncedAt(uid: string, kind: string, cloud: CloudAdapter): Promise<number> {
  try {
    const v = await cloud.newestValue(`users/${uid}/${kind}`, 'syncedAt');
    return v instanceof CloudTime ? Math.floor(v.ms) : 0;
  } catch {
    return 0;
  }
}

/**
 * A collection's cursor: the newest `syncedAt` read before its pages, so a
 * document written while they were read comes again with the next pull;
 * none when nothing was saved or that read failed.
 */
async function restoredSince(
  uid: string, kind: string, progress: ((n: number) => void) | undefined, deps: RestoreDeps,
): Promise<number> {
  const before = await newestSyncedAt(uid, kind, deps.cloud);
  const saved = await restoreCollection(uid, kind, progress, deps);
  return saved > 0 ? Math.min(before, saved) : 0;
}

/** Brings the account's shop onto this PC; fails with the first failure of a main step. */
export async function restoreFromCloud(
  uid: string, progress: (step: RestoreStep, count: number) => void, deps: RestoreDeps = live,
): Promise<void> {
  try {
    await deps.core.restoreBegin();
  } catch (e) {
    // A core without the restore has nothing to restore into: the PC stays usable.
    if (isNotAvailable(e)) return;
    throw e;
  }
  const cursors: Cursor[] = [];
  const keep = (kind: string, at: number) => {
    if (at > 0) cursors.push([kind, at]);
  };
  for (const kind of CURSOR_ONLY) {
    const newest = await newestSyncedAt(uid, kind, deps.cloud);
    if (newest > 0) keep(kind, newest + 1);
  }
  for (const step of RESTORE_STEPS) {
    progress(step, 0);
    if (step === 'suppliers') {
      await restoreSupplierCollections(uid, (n) => progress(step, n), deps);
      continue;
    }
    keep(step, await restoredSince(uid, step, (n) => progress(step, n), deps));
    if (step !== 'transactions') continue;
    for (const kind of AFTER_TRANSACTIONS) {
      try {
        keep(kind, await restoredSince(uid, kind, undefined, deps));
      } catch {
        // Stock events, returns and credit notes come again with the pulls.
      }
    }
  }
  await deps.core.restoreFinish(uid, cursors);
}
