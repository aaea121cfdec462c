// The counter session as the core reports it, and the rights screens read.
// The core checks every right again; this store only decides what is offered.
import { create } from 'zustand';
import { api } from './api';
import { LOCKED_PERMS, OWNER_PERMS } from './perms';
import type { Perms, SessionInfo } from './records';

export type { CounterUser, Perms, SessionInfo } from './records';
export { LOCKED_PERMS, OWNER_PERMS } from './perms';

interface SessionState {
  info: SessionInfo | null;
  load: () => Promise<void>;
  unlock: (id: number, pin: string) => Promise<void>;
  lock: () => Promise<void>;
}

export const useSession = create<SessionState>((set) => ({
  info: null,
  load: async () => {
    set({ info: await api.sessionInfo() });
  },
  unlock: async (id, pin) => {
    set({ info: await api.unlockCounter(id, pin) });
  },
  lock: async () => {
    await api.lockCounter();
    try {
      set({ info: await api.sessionInfo() });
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
