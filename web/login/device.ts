// This PC's device document in the cloud copy: the hourly heartbeat, the
// watch that notices a removal made from another device, and the shop's
// device list for the devices dialog.
import { api, isNotAvailable, type Api } from '../core/api';
import { cloud, CloudTime, SERVER_TIME, type DocSnap } from '../core/cloud';
import { pushAll as pushAllDefault, type PushRunResult } from '../sync/push';
import type { SyncStatus } from '../core/records';

export const TICK_MS = 60_000;
export const HEARTBEAT_MS = 3_600_000;
export const FLUSH_TRIES = 5;
export const FLUSH_WAIT_MS = 15_000;

export interface DeviceEntry {
  installId: string;
  deviceCode: string;
  platform: string;
  model: string;
  status: string;
  lastSeen: number;
  staff: boolean;
}

/** What the watch needs from the rest of the program; tests replace it. */
export interface WatchDeps {
  core: Pick<Api, 'accountStatus' | 'deviceInfo' | 'syncStatus' | 'deviceRemoved' | 'removeDevice'>;
  pushAll: (uid: string) => Promise<PushRunResult>;
  sleep: (ms: number) => Promise<void>;
  now: () => number;
  online: () => boolean;
}

export const defaultDeps: WatchDeps = {
  core: api,
  pushAll: (uid) => pushAllDefault(uid),
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  now: () => Date.now(),
  online: () => navigator.onLine,
};

const text = (v: unknown) => (typeof v === 'string' ? v : '');

export function deviceEntry(d: DocSnap): DeviceEntry {
  const seen = d.data.lastSeen;
  return {
    installId: d.id,
    deviceCode: text(d.data.deviceCode),
    platform: text(d.data.platform),
    model: text(d.data.model),
    status: text(d.data.status),
    lastSeen: seen instanceof CloudTime ? seen.ms : 0,
    staff: text(d.data.staffUid) !== '',
  };
}

export async function listDevices(uid: string): Promise<DeviceEntry[]> {
  const docs = await cloud.listDocs(`users/${uid}/devices`);
  return docs.map(deviceEntry).sort((a, b) => b.lastSeen - a.lastSeen);
}

export async function removeDevice(installId: string, core: WatchDeps['core'] = defaultDeps.core): Promise<void> {
  if (!cloud.currentUser()) throw { code: 'invalid', message: 'not logged in' };
  await core.removeDevice(await cloud.idToken(), installId);
}

/**
 * Uploads what is pending, records the removal, then tells the caller. A
 * core without the upload has nothing it could send: the removal goes on.
 */
async function removalChain(uid: string, onRemoved: () => void, deps: WatchDeps): Promise<void> {
  for (let i = 0; i < FLUSH_TRIES; i++) {
    try {
      await deps.pushAll(uid);
      const s: SyncStatus | null = await deps.core.syncStatus();
      if (s && s.total === 0) break;
    } catch (e) {
      // the flush never fails the chain
      if (isNotAvailable(e)) break;
    }
    await deps.sleep(FLUSH_WAIT_MS);
  }
  try {
    await deps.core.deviceRemoved();
  } catch {
    return;
  }
  onRemoved();
}

export function startDeviceWatch(uid: string, onRemoved: () => void, deps: WatchDeps = defaultDeps): () => void {
  let stopped = false;
  let installId = '';
  let lastBeat = 0;
  let stopDoc: (() => void) | null = null;
  const path = () => `users/${uid}/devices/${installId}`;

  const tick = async () => {
    if (stopped || !deps.online()) return;
    try {
      if (!installId) {
        const status = await deps.core.accountStatus();
        if (stopped || !status?.installId || installId) return;
        installId = status.installId;
        stopDoc = cloud.watchDoc(path(), (data) => {
          if (!stopped && data && data.status === 'removed') void removalChain(uid, onRemoved, deps);
        });
      }
      if (lastBeat === 0 || deps.now() - lastBeat >= HEARTBEAT_MS) {
        const info = await deps.core.deviceInfo();
        if (stopped) return;
        await cloud.mergeDoc(path(), {
          installId, platform: 'windows', formFactor: 'desktop', model: info.model, osVersion: info.osVersion,
          appVersionName: info.appVersion, lastSeen: SERVER_TIME,
        });
        lastBeat = deps.now();
      }
    } catch {
      // tried again at the next tick
    }
  };

  const onOnline = () => void tick();
  void tick();
  const timer = setInterval(() => void tick(), TICK_MS);
  window.addEventListener('online', onOnline);
  return () => {
    stopped = true;
    clearInterval(timer);
    window.removeEventListener('online', onOnline);
    stopDoc?.();
  };
}
