// The download: pages of each collection changed since its cursor, what they
// name and this PC lacks applied first, and the shop's two documents. Every
// full pull and every listener's batch runs as a job of one queue, so two of
// them never hand the core the same data at once.
import { isNotAvailable } from '../core/api';
import { cloud as liveCloud, CloudTime, type DocData, type DocSnap } from '../core/cloud';
import { t } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useSession } from '../core/session';
import { syncStaffIfLinked } from '../settings/users';
import { cloudDoc, coreSync, count, plainTimes, type CloudDoc } from './docs';
import type { RestoreDeps } from './restore';

export const PULL_PAGE = 300;
export const SHOP_EVERY_MS = 300_000;
export const MISSING_PASSES = 3;
// The reference table has no loops; this only stops a core that answers one.
const MISSING_DEPTH = 4;

export const PROFILE_PATH = (uid: string) => `users/${uid}/owner/profile`;
export const SETTINGS_PATH = (uid: string) => `users/${uid}/settings/shop`;

export interface PullDeps extends RestoreDeps {
  staffIfLinked(uid: string): Promise<boolean>;
  /** Reads the counter user's state again after a staff change. */
  reloadSession(): Promise<unknown>;
}

export const livePull: PullDeps = {
  core: coreSync,
  cloud: liveCloud,
  staffIfLinked: (uid) => syncStaffIfLinked(uid),
  reloadSession: () => useSession.getState().load(),
};

export type Engine = ReturnType<typeof createEngine>;

export function createEngine(deps: PullDeps = livePull) {
  const { core, cloud } = deps;
  let tail: Promise<unknown> = Promise.resolve();
  let shopReadAt: number | null = null;

  /** Runs the job once the one before it has ended, however that ended. */
  const queue = <T>(job: () => Promise<T>): Promise<T> => {
    const run = tail.then(job);
    tail = run.catch(() => {});
    return run;
  };

  const fetchMissing = async (uid: string, kind: string, docs: CloudDoc[], depth = 0): Promise<void> => {
    if (depth >= MISSING_DEPTH) return;
    for (let pass = 0; pass < MISSING_PASSES; pass++) {
      // A core without the lookup still applies the page; what it lacks comes with a later pull.
      const missing = await core.pullMissing(kind, docs).catch((e: unknown) => (isNotAvailable(e) ? [] : Promise.reject(e)));
      if (!Array.isArray(missing) || !missing.length) return;
      const groups = new Map<string, CloudDoc[]>();
      for (const [collection, id] of missing) {
        const data = await cloud.getDoc(`users/${uid}/${collection}/${id}`);
        if (!data) continue;
        if (!groups.has(collection)) groups.set(collection, []);
        groups.get(collection)!.push(cloudDoc({ id, data }));
      }
      if (!groups.size) return;
      for (const [collection, found] of groups) {
        await fetchMissing(uid, collection, found, depth + 1);
        await core.pullApply(collection, found, false);
      }
    }
  };

  /** Applies documents read from `cursor`; answers how many changed something new. */
  const applyPulled = async (uid: string, kind: string, docs: CloudDoc[], cursor: number): Promise<number> => {
    const fresh = docs.filter((d) => typeof d.data.syncedAt === 'number' && d.data.syncedAt > cursor).length;
    await fetchMissing(uid, kind, docs);
    const r = await core.pullApply(kind, docs);
    for (const n of Array.isArray(r?.deletedBills) ? r.deletedBills : []) {
      useToasts.getState().show(t('billDeletedElsewhere', { n }), 'error');
    }
    return Math.min(count(r?.applied), fresh);
  };

  const shopPull = async (uid: string): Promise<boolean> => {
    if (shopReadAt !== null && Date.now() - shopReadAt < SHOP_EVERY_MS) return false;
    const [profile, settings] = await Promise.all([cloud.getDoc(PROFILE_PATH(uid)), cloud.getDoc(SETTINGS_PATH(uid))]);
    shopReadAt = Date.now();
    if (await deps.staffIfLinked(uid).catch(() => false)) await deps.reloadSession().catch(() => {});
    const changed = await core.pullShop(shopData(profile), shopData(settings)).catch((e: unknown) =>
      isNotAvailable(e) ? false : Promise.reject(e));
    return changed === true;
  };

  /** Every collection from its cursor, then the shop unless told to skip it; answers the changes counted. */
  const fullPull = async (uid: string, skipShop: boolean): Promise<number> => {
    const cursors = await core.syncCursors();
    await cloud.refresh();
    let changed = 0;
    for (const [kind, cursor] of cursors) {
      let after: DocSnap | undefined;
      for (;;) {
        const page = await cloud.queryPage(`users/${uid}/${kind}`, {
          orderBy: 'syncedAt', from: new CloudTime(cursor), after, limit: PULL_PAGE,
        });
        if (!page.length) break;
        changed += await applyPulled(uid, kind, page.map(cloudDoc), cursor);
        if (page.length < PULL_PAGE) break;
        after = page[page.length - 1];
      }
    }
    if (!skipShop && (await shopPull(uid))) changed += 1;
    return changed;
  };

  return { queue, applyPulled, fetchMissing, fullPull, shopPull };
}

export const shopData = (d: DocData | null): DocData | null => (d ? (plainTimes(d) as DocData) : null);
