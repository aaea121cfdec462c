// What the header shows of the cloud copy: when changes last came down and
// went up, the last sync failure, and a version that goes up with every
// download so the screens read the shop again. The cloud copy's group runs
// the sync loop that writes it while an account is signed in.
import { create } from 'zustand';

export interface SyncState {
  lastPullAt: number;
  error: string | null;
  version: number;
  /** The last upload that was not kept waiting. */
  lastPushAt: number;
  /** Documents the last upload held back. */
  held: number;
  /** Why the last upload waited; empty when it did not. */
  pushWaiting: string;
  /** A sync round is running. */
  pulling: boolean;
  /** Syncs at once; does nothing while the loop is stopped. */
  syncNow: () => void;
}

export const useSync = create<SyncState>(() => ({
  lastPullAt: 0,
  error: null,
  version: 0,
  lastPushAt: 0,
  held: 0,
  pushWaiting: '',
  pulling: false,
  syncNow: () => {},
}));
