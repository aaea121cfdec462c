// The WhatsApp status store read by the header chip.
import { create } from 'zustand';
import { api } from './api';

export interface WaStatus {
  mode: 'off' | 'linked' | 'webjs' | 'cloud' | string;
  paused: boolean;
  pauseReason?: string;
  link?: { status?: string; [k: string]: unknown };
  stats?: { queued: number; failed: number; sentToday: number };
  limitToday?: number;
}

interface WaState {
  status: WaStatus | null;
  refresh: () => Promise<void>;
}

export const useWaStatus = create<WaState>((set) => ({
  status: null,
  refresh: async () => {
    try {
      set({ status: (await api.waStatus()) as WaStatus });
    } catch {
      set({ status: null });
    }
  },
}));
