// What the header shows of the cloud copy: when changes last came down, the
// last sync failure, and a version that goes up with every download so the
// frame reads the shop again. The sync loop that writes it comes with the
// cloud copy; until then nothing changes here and nothing pretends to sync.
import { create } from 'zustand';

interface SyncState {
  lastPullAt: number;
  error: string | null;
  version: number;
}

export const useSync = create<SyncState>(() => ({
  lastPullAt: 0,
  error: null,
  version: 0,
}));
