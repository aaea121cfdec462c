// The cloud sign-in store: who is signed in on this PC and whether the shop
// must first be restored from the cloud copy.
import { create } from 'zustand';
import { cloud, type CloudUser } from '../core/cloud';
import { inShell, invoke } from '../core/shell';
import { isStaffAccount, parsePhone, signInEmail, signInErrorKind, signInPassword } from '../core/phone';
import { useShop } from '../core/shop';

export type RestoreState = 'check' | 'needed' | 'done';
export type LoginError = 'bad_number' | 'staff' | ReturnType<typeof signInErrorKind>;

const DEMO_KEY = 'tv.demo';
const PENDING_SHOP_KEY = 'tv.pendingShop';

interface AuthState {
  ready: boolean;
  uid: string | null;
  phone: string;
  demo: boolean;
  deviceCode: string;
  deviceStatus: string;
  restore: RestoreState;
  start: () => void;
  signIn: (phoneText: string, password: string) => Promise<void>;
  signUp: (phoneText: string, password: string) => Promise<void>;
  markRemoved: () => void;
  restoreDone: () => void;
  logOut: () => Promise<void>;
}

class LoginFailure extends Error {
  constructor(readonly kind: LoginError) {
    super(kind);
  }
}

export function loginErrorKind(e: unknown): LoginError {
  if (e instanceof LoginFailure) return e.kind;
  const code = e && typeof e === 'object' && 'code' in e ? String((e as { code: unknown }).code) : '';
  return signInErrorKind(code);
}

async function restoreFor(): Promise<RestoreState> {
  if (!inShell) return 'done';
  try {
    return (await invoke<boolean>('restore_needed', {})) === true ? 'needed' : 'done';
  } catch {
    // A shop whose restore state can't be read opens as it is; the restore
    // screen would otherwise block the counter with no way forward.
    return 'done';
  }
}

function phoneOf(user: CloudUser): string {
  return user.email.split('@')[0].replace(/\D/g, '');
}

function emailFor(phoneText: string): string {
  const parsed = parsePhone(phoneText);
  if (!parsed) throw new LoginFailure('bad_number');
  return signInEmail(parsed.full);
}

let started = false;

export const useAuth = create<AuthState>((set) => ({
  ready: false,
  uid: null,
  phone: '',
  demo: false,
  deviceCode: '',
  deviceStatus: '',
  restore: 'check',
  start: () => {
    if (started) return;
    started = true;
    let seq = 0;
    cloud.onAuthChange(async (user) => {
      const mine = ++seq;
      if (!user) {
        set({ ready: true, uid: null, phone: '', restore: 'check' });
        return;
      }
      const claims = await cloud.claims().catch(() => ({}));
      if (isStaffAccount(user.uid, claims)) {
        await cloud.signOut();
        return;
      }
      const restore = await restoreFor();
      if (mine !== seq) return;
      set({ ready: true, uid: user.uid, phone: phoneOf(user), restore });
    });
  },
  signIn: async (phoneText, password) => {
    const email = emailFor(phoneText);
    const user = await cloud.signIn(email, signInPassword(password));
    const claims = await cloud.claims().catch(() => ({}));
    if (isStaffAccount(user.uid, claims)) {
      await cloud.signOut();
      throw new LoginFailure('staff');
    }
  },
  signUp: async (phoneText, password) => {
    await cloud.signUp(emailFor(phoneText), signInPassword(password));
  },
  markRemoved: () => set({ deviceStatus: 'removed' }),
  restoreDone: () => {
    set({ restore: 'done' });
    void useShop.getState().load();
  },
  logOut: async () => {
    await cloud.signOut();
    try {
      localStorage.removeItem(PENDING_SHOP_KEY);
      sessionStorage.removeItem(DEMO_KEY);
    } catch {
      // storage closed: nothing to clear
    }
    set({ uid: null, demo: false, deviceStatus: '', deviceCode: '', restore: 'check' });
  },
}));
