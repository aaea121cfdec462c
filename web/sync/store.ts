// The sync loop while an account is signed in: every minute the upload, and
// the download when the live listeners can't be trusted to have brought it,
// else once an hour. Its state is the frame's `useSync`.
import { errorText, isNotAvailable } from '../core/api';
import { useProblems } from '../core/problems';
import { useSync, type SyncState } from '../core/sync';
import { updateHooks } from '../core/update';
import { startListeners, type ListenerSet } from './listeners';
import { createEngine, livePull, type Engine, type PullDeps } from './pull';
import { pushAll, type PushRunResult } from './push';

export const TICK_MS = 60_000;
export const FULL_PULL_EVERY_MS = 3_600_000;

export interface StoreDeps extends PullDeps {
  push(uid: string): Promise<PushRunResult>;
}

const liveStore: StoreDeps = { ...livePull, push: (uid) => pushAll(uid) };
// The queue and the time of the last shop read outlive a stop.
const liveEngine = createEngine(liveStore);

/** Starts syncing the account; answers the function that stops it all. */
// The upload's waiting reasons under which the download is refused as well.
const WAITS_FOR_RESTORE = new Set(['not_logged_in', 'first_download']);

export function startSync(uid: string, deps: StoreDeps = liveStore, engine: Engine = liveEngine): () => void {
  let stopped = false;
  let running = false;
  let lastFullPull: number | null = null;
  let listeners: ListenerSet | null = null;
  const set = (s: Partial<SyncState> | ((s: SyncState) => Partial<SyncState>)) => {
    if (!stopped) useSync.setState(s);
  };

  const tick = async (forced: boolean) => {
    if (stopped || running || !navigator.onLine) return;
    running = true;
    set({ pulling: true });
    let pushError: string | null = null;
    let unlinked = false;
    try {
      const r = await deps.push(uid);
      set({ held: r.held, pushWaiting: r.waiting, ...(r.waiting ? {} : { lastPushAt: Date.now() }) });
      unlinked = WAITS_FOR_RESTORE.has(r.waiting);
    } catch (e) {
      pushError = errorText(e);
      if (pushError !== useSync.getState().error && !stopped) useProblems.getState().addError(pushError);
    }
    if (unlinked) {
      // The core takes no download before the shop's first one on this PC.
      set({ pulling: false, error: pushError });
      running = false;
      return;
    }
    const healthy = listeners?.healthy() ?? false;
    const recent = lastFullPull !== null && Date.now() - lastFullPull < FULL_PULL_EVERY_MS;
    if (!forced && healthy && recent) {
      // The local stand-in's listeners hear of other writers only through a re-read.
      await deps.cloud.refresh().catch(() => {});
      set({ pulling: false, error: pushError });
      running = false;
      return;
    }
    let download = true;
    try {
      const changed = await engine.queue(() => engine.fullPull(uid, healthy));
      lastFullPull = Date.now();
      set((s) => ({ pulling: false, error: pushError, lastPullAt: Date.now(), version: s.version + (changed > 0 ? 1 : 0) }));
    } catch (e) {
      // A core without the download: nothing to pull and nothing to listen for.
      download = !isNotAvailable(e);
      set({ pulling: false, error: download ? errorText(e) : pushError });
    }
    running = false;
    if (!listeners && !stopped && download) {
      listeners = startListeners(uid, engine, deps, {
        onApplied: (n) => {
          if (n > 0) set((s) => ({ version: s.version + 1, lastPullAt: Date.now() }));
        },
        onAlive: () => set({ lastPullAt: Date.now() }),
      });
    }
  };

  const online = () => void tick(true);
  const focus = () => void tick(false);
  const timer = setInterval(() => void tick(false), TICK_MS);
  window.addEventListener('online', online);
  window.addEventListener('focus', focus);
  useSync.setState({ runNow: () => tick(true) });
  // The update dialog sends what waits before it installs.
  updateHooks.upload = (u) => deps.push(u);
  void tick(true);

  return () => {
    stopped = true;
    clearInterval(timer);
    window.removeEventListener('online', online);
    window.removeEventListener('focus', focus);
    listeners?.stop();
    useSync.setState({ runNow: null, pulling: false });
    updateHooks.upload = null;
  };
}
