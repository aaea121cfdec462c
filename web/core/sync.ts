// What the frame shows of the cloud copy: when changes last came down, the
// last sync failure, a version that goes up with every download so the frame
// reads the shop again, and what waits for upload. The cloud copy's group
// runs the sync loop that writes it while an account is signed in; "Sync
// now" runs a round of that loop, or only the upload while it is stopped.
import { useEffect, useState } from 'react';
import { create } from 'zustand';
import { api, errorText } from './api';
import { useAuth } from './auth';
import type { SyncStatus } from './records';

/** What one upload run says of the records it could not send: how many, and why ('' when none). */
export interface UploadRun {
  held: number;
  waiting: string;
}

export interface SyncState {
  lastPullAt: number;
  /** When an upload last sent everything it was given, 0 before. */
  lastPushAt: number;
  error: string | null;
  version: number;
  /** One upload of the account's waiting records; the cloud-copy group lends it (web/sync/group.ts). */
  upload: ((uid: string) => Promise<UploadRun>) | null;
  /** Documents the last upload of the loop held back. */
  held: number;
  /** Why the last upload of the loop waited; empty when it did not. */
  pushWaiting: string;
  /** A round of the loop is running. */
  pulling: boolean;
  /** A round of the running loop, upload and download; null while the loop is stopped. */
  runNow: (() => Promise<void>) | null;
}

export const useSync = create<SyncState>(() => ({
  lastPullAt: 0,
  lastPushAt: 0,
  error: null,
  version: 0,
  upload: null,
  held: 0,
  pushWaiting: '',
  pulling: false,
  runNow: null,
}));

/**
 * "Sync now" of the sync and help dialogs: one upload for the signed-in
 * account. Its failure becomes the store's error; it never fails itself, and
 * does nothing offline, signed out or without the upload.
 */
export async function syncNow(): Promise<void> {
  const { upload, runNow } = useSync.getState();
  if (runNow) return runNow();
  const uid = useAuth.getState().uid;
  if (!upload || !uid || !navigator.onLine) return;
  try {
    const run = await upload(uid);
    useSync.setState((s) => ({ error: null, lastPushAt: run.held === 0 && !run.waiting ? Date.now() : s.lastPushAt }));
  } catch (e) {
    useSync.setState({ error: errorText(e) });
  }
}

interface SyncStatusState {
  status: SyncStatus | null;
  load: () => Promise<void>;
}

const useSyncStatusStore = create<SyncStatusState>((set) => ({
  status: null,
  load: async () => {
    try {
      set({ status: await api.syncStatus() });
    } catch {
      set({ status: null });
    }
  },
}));

/** What waits for upload; read on `enabled` and after every download. */
export function useSyncStatus(enabled: boolean) {
  const lastPullAt = useSync((s) => s.lastPullAt);
  const state = useSyncStatusStore();
  useEffect(() => {
    if (enabled) void useSyncStatusStore.getState().load();
  }, [enabled, lastPullAt]);
  return state;
}

export function useOnline(): boolean {
  const [online, setOnline] = useState(() => navigator.onLine);
  useEffect(() => {
    const on = () => setOnline(true);
    const off = () => setOnline(false);
    window.addEventListener('online', on);
    window.addEventListener('offline', off);
    return () => {
      window.removeEventListener('online', on);
      window.removeEventListener('offline', off);
    };
  }, []);
  return online;
}
