// The counter session as the core reports it, and the rights screens read.
// The core checks every right again; this store only decides what is offered.
import { create } from 'zustand';
import { api } from './api';

export interface Perms {
  role: 'owner' | 'manager' | 'cashier' | string;
  modes: string[];
  maxDisc: number;
  returns: boolean;
  reports: boolean;
  cost: boolean;
  inventory: boolean;
  udhaar: boolean;
  edits: 'all' | 'own' | 'own_recent' | 'none' | string;
  editMin: number;
}

export interface CounterUser {
  id: number;
  name: string;
  perms: Perms;
  isActive: boolean;
  staffPhone: string;
}

export interface SessionInfo {
  usersEnabled: boolean;
  locked: boolean;
  user: CounterUser | null;
  perms: Perms;
}

export const OWNER_PERMS: Perms = Object.freeze({
  role: 'owner',
  modes: ['CASH', 'UPI', 'UDHAAR'],
  maxDisc: 100,
  returns: true,
  reports: true,
  cost: true,
  inventory: true,
  udhaar: true,
  edits: 'all',
  editMin: 10,
}) as Perms;

/** The rights of a locked counter, as the core gives them. */
export const LOCKED_PERMS: Perms = Object.freeze({
  role: 'cashier',
  modes: [],
  maxDisc: 0,
  returns: false,
  reports: false,
  cost: false,
  inventory: false,
  udhaar: false,
  edits: 'none',
  editMin: 10,
}) as Perms;

interface SessionState {
  info: SessionInfo | null;
  load: () => Promise<void>;
  unlock: (id: number, pin: string) => Promise<void>;
  lock: () => Promise<void>;
}

export const useSession = create<SessionState>((set) => ({
  info: null,
  load: async () => {
    set({ info: (await api.sessionInfo()) as SessionInfo });
  },
  unlock: async (id, pin) => {
    set({ info: (await api.unlockCounter(id, pin)) as SessionInfo });
  },
  lock: async () => {
    await api.lockCounter();
    try {
      set({ info: (await api.sessionInfo()) as SessionInfo });
    } catch (e) {
      // The core's counter is locked now: showing the previous user's
      // rights would leave the counter looking open.
      set((s) => ({ info: s.info ? { usersEnabled: true, locked: true, user: null, perms: LOCKED_PERMS } : null }));
      throw e;
    }
  },
}));

export function permsOf(info: SessionInfo | null): Perms {
  return info ? info.perms : OWNER_PERMS;
}

export function usePerms(): Perms {
  return permsOf(useSession((s) => s.info));
}

export function canTakeMode(perms: Perms, mode: string): boolean {
  if (mode === 'CREDIT_NOTE') return true;
  if (mode === 'CARD') return perms.modes.includes('UPI');
  return perms.modes.includes(mode);
}
