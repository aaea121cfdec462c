// The cloud sync loop store, as far as the frame uses it. Uploading and
// downloading the shop's records come with the cloud copy.
import { create } from 'zustand';

interface SyncState {
  lastPullAt: number;
  lastPushAt: number;
  pulling: boolean;
  error: string | null;
  version: number;
  start: (uid: string) => () => void;
  syncNow: () => Promise<void>;
}

let running = false;

export const useSync = create<SyncState>(() => ({
  lastPullAt: 0,
  lastPushAt: 0,
  pulling: false,
  error: null,
  version: 0,
  start: () => {
    running = true;
    return () => {
      running = false;
    };
  },
  syncNow: async () => {
    if (!running) return;
  },
}));
