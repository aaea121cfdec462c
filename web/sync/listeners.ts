// The live listeners: one per pulled collection from its cursor, the shop's
// two documents and the staff list. What they hear goes through the job
// queue; one that fails is started again a minute later.
import type { DocData } from '../core/cloud';
import { CloudTime } from '../core/cloud';
import { cloudDoc } from './docs';
import { PROFILE_PATH, SETTINGS_PATH, shopData, type Engine, type PullDeps } from './pull';

export const LISTEN_RETRY_MS = 60_000;
/** A snapshot this big starts its listener again from the cursor it reached. */
export const RESTART_AT = 200;

export interface ListenerSet {
  healthy(): boolean;
  stop(): void;
}

interface Listener {
  unsubscribe: (() => void) | null;
  failed: boolean;
  cursor: number;
  restartQueued: boolean;
}

export interface ListenHooks {
  onApplied(n: number): void;
  onAlive(): void;
}

export function startListeners(uid: string, engine: Engine, deps: PullDeps, hooks: ListenHooks): ListenerSet {
  const { core, cloud } = deps;
  const listeners = new Map<string, Listener>();
  const retries = new Set<ReturnType<typeof setTimeout>>();
  const shop: { profile?: DocData | null; settings?: DocData | null } = {};
  let expected = 0;
  let startFailed = false;
  let stopped = false;

  const cursorOf = async (kind: string) => (await core.syncCursors()).find(([k]) => k === kind)?.[1] ?? 0;

  const fail = (key: string, l: Listener) => {
    if (listeners.get(key) !== l || l.failed) return;
    l.failed = true;
    l.unsubscribe?.();
    l.unsubscribe = null;
    retry(key);
  };

  const retry = (key: string) => {
    if (stopped) return;
    const timer = setTimeout(() => {
      retries.delete(timer);
      if (!stopped) starts[kindOf(key)](key).catch(() => retry(key));
    }, LISTEN_RETRY_MS);
    retries.add(timer);
  };

  // A listener replaces any earlier one of its key.
  const fresh = (key: string, cursor = 0): Listener => {
    listeners.get(key)?.unsubscribe?.();
    const l: Listener = { unsubscribe: null, failed: false, cursor, restartQueued: false };
    listeners.set(key, l);
    return l;
  };

  const startCollection = async (kind: string): Promise<void> => {
    const cursor = await cursorOf(kind);
    if (stopped) return;
    const l = fresh(kind, cursor);
    l.unsubscribe = cloud.listenCollection(`users/${uid}/${kind}`, { field: 'syncedAt', from: new CloudTime(cursor) }, (snap) => {
      if (snap.fromCache || listeners.get(kind) !== l) return;
      hooks.onAlive();
      const docs = snap.changes.filter((d) => !d.hasPendingWrites).map(cloudDoc);
      if (docs.length) {
        engine.queue(() => engine.applyPulled(uid, kind, docs, cursor)).then(
          (n) => n > 0 && hooks.onApplied(n),
          () => fail(kind, l),
        );
      }
      if (snap.size >= RESTART_AT && !l.restartQueued) {
        l.restartQueued = true;
        engine.queue(async () => {
          // Only a cursor that moved gives a smaller snapshot; else this would go round for ever.
          if (!stopped && listeners.get(kind) === l && !l.failed && (await cursorOf(kind)) > l.cursor) await startCollection(kind);
        }).catch(() => fail(kind, l));
      }
    }, () => fail(kind, l));
  };

  const pullShop = async () => {
    if (shop.profile === undefined || shop.settings === undefined) return;
    if ((await core.pullShop(shop.profile, shop.settings)) === true) hooks.onApplied(1);
  };

  const startShopDoc = async (key: string): Promise<void> => {
    if (stopped) return;
    const l = fresh(key);
    const path = key === 'profile' ? PROFILE_PATH(uid) : SETTINGS_PATH(uid);
    l.unsubscribe = cloud.listenDoc(path, (snap) => {
      if (snap.fromCache || snap.hasPendingWrites || listeners.get(key) !== l) return;
      shop[key as 'profile' | 'settings'] = shopData(snap.data);
      if (shop.profile !== undefined && shop.settings !== undefined) engine.queue(pullShop).catch(() => fail(key, l));
    }, () => fail(key, l));
  };

  const startStaff = async (key: string): Promise<void> => {
    if (stopped) return;
    const l = fresh(key);
    l.unsubscribe = cloud.listenCollection(`users/${uid}/staff`, null, (snap) => {
      if (snap.fromCache || snap.hasPendingWrites || listeners.get(key) !== l) return;
      engine.queue(async () => {
        if (await deps.staffIfLinked(uid).catch(() => false)) await deps.reloadSession();
      }).catch(() => fail(key, l));
    }, () => fail(key, l));
  };

  const starts = { collection: startCollection, shop: startShopDoc, staff: startStaff };
  const kindOf = (key: string): keyof typeof starts =>
    key === 'profile' || key === 'settings' ? 'shop' : key === 'staff' ? 'staff' : 'collection';

  void (async () => {
    try {
      const cursors = await core.syncCursors();
      expected = cursors.length + 3;
      for (const [kind] of cursors) {
        if (stopped) return;
        await startCollection(kind);
      }
      await startShopDoc('profile');
      await startShopDoc('settings');
      await startStaff('staff');
    } catch {
      startFailed = true;
    }
  })();

  return {
    healthy: () => {
      const all = [...listeners.values()];
      return expected > 0 && !startFailed && !all.some((l) => l.failed) && all.filter((l) => l.unsubscribe).length === expected;
    },
    stop: () => {
      stopped = true;
      retries.forEach(clearTimeout);
      retries.clear();
      listeners.forEach((l) => l.unsubscribe?.());
      listeners.clear();
    },
  };
}
