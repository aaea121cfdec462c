// The WhatsApp status store read by the header chip.
import { create } from 'zustand';
import { api, isNotAvailable } from './api';
import type { WaStatus } from './records';

export type { WaStatus } from './records';

interface WaState {
  status: WaStatus | null;
  /** This build has no WhatsApp sending: the chip stays away and stops asking. */
  missing: boolean;
  refresh: () => Promise<void>;
}

export const useWaStatus = create<WaState>((set) => ({
  status: null,
  missing: false,
  refresh: async () => {
    try {
      set({ status: (await api.waStatus()) as WaStatus });
    } catch (e) {
      set({ status: null, missing: isNotAvailable(e) });
    }
  },
}));
