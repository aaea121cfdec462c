// The update found by the updater, for the header chip. The updater's check
// and download come with it; until then nothing is looked for and `ready`
// stays empty.
import { create } from 'zustand';

interface UpdateState {
  ready: { version: string } | null;
}

export const useUpdate = create<UpdateState>(() => ({
  ready: null,
}));
