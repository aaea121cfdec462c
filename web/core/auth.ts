// The sign-in state of this PC (`authStore`): who is signed in to the cloud
// account, whether the account may use this PC's shop database, this PC's
// registration, and whether the shop must first be restored from the cloud.
import { create } from 'zustand';
import { api, errorText, inShell, isNotAvailable } from './api';
import { cloud, errorCode, type CloudUser, type CodeConfirmation } from './cloud';
import type { AccountStatus } from './records';
import { isStaffAccount, parsePhone, signInEmail, signInErrorKind, signInPassword } from './phone';
import { useShop } from './shop';

/** `failed`: whether the shop must come back from the cloud could not be read (`errorText` says why). */
export type RestoreState = 'check' | 'needed' | 'done' | 'failed';
export type LoginError = 'number' | 'staff' | 'other_shop' | 'link' | ReturnType<typeof signInErrorKind>;

interface Device {
  deviceStatus: string;
  deviceCode: string;
}

export interface AuthState {
  ready: boolean;
  uid: string | null;
  phone: string;
  /** The header's demo mark; this build has no demo shop. */
  demo: boolean;
  deviceStatus: string;
  deviceCode: string;
  busy: boolean;
  error: LoginError | null;
  errorText: string;
  restore: RestoreState;
  restoreError: string;
  /** The shop came onto this PC from the cloud in this run of the page. */
  restored: boolean;
  otherShop: { uid: string; phone: string } | null;
  start: () => void;
  signIn: (numberText: string, password: string, country?: string) => Promise<void>;
  switchShop: () => Promise<void>;
  cancelSwitch: () => Promise<void>;
  verifySignupCode: (confirmation: CodeConfirmation, code: string) => Promise<string | null>;
  finishSignup: (password: string, digits: string) => Promise<string | null>;
  cancelSignup: () => Promise<void>;
  logOut: () => Promise<void>;
  registerAgain: () => Promise<string>;
  markRemoved: () => void;
  restoreDone: () => void;
  /** Reads again whether the signed-in shop must be restored, after `failed`. */
  checkRestore: () => Promise<void>;
}

const SIGNUP_ERRORS: Record<string, string> = {
  'auth/invalid-verification-code': 'signupWrongCode',
  'auth/missing-verification-code': 'signupWrongCode',
  'auth/code-expired': 'signupCodeExpired',
  'auth/too-many-requests': 'loginTooMany',
  'auth/quota-exceeded': 'loginTooMany',
  'auth/invalid-phone-number': 'loginBadNumber',
  'auth/network-request-failed': 'loginOffline',
  'auth/weak-password': 'signupWeakPassword',
};

/** The dictionary key of a sign-up failure. */
export function signupErrorKey(e: unknown): string {
  return SIGNUP_ERRORS[errorCode(e)] ?? 'signupFailed';
}

const ALREADY_LINKED = new Set(['auth/provider-already-linked', 'auth/credential-already-in-use', 'auth/email-already-in-use']);

// Raised while an action signs in by itself, so the sign-in state listener
// leaves the intermediate states alone.
let inProgress = false;
let verifiedUser: CloudUser | null = null;
let started = false;

/** A build without the cloud copy has nothing to restore; any other failure is passed on. */
async function restoreCheck(uid: string): Promise<RestoreState> {
  if (!inShell) return 'done';
  try {
    return (await api.restoreNeeded(uid)) === true ? 'needed' : 'done';
  } catch (e) {
    if (isNotAvailable(e)) return 'done';
    throw e;
  }
}

async function restoreState(uid: string): Promise<{ restore: RestoreState; restoreError: string }> {
  try {
    return { restore: await restoreCheck(uid), restoreError: '' };
  } catch (e) {
    return { restore: 'failed', restoreError: errorText(e) };
  }
}

async function linkAndRegister(user: CloudUser, phone: string): Promise<Device> {
  if (!inShell) return { deviceStatus: '', deviceCode: '' };
  await api.linkAccount(user.uid, phone);
  try {
    const reg = await api.registerDevice(await cloud.idToken());
    return { deviceStatus: reg.status, deviceCode: reg.deviceCode };
  } catch {
    // Offline, expired or a service fault: the PC works with what it has and
    // registers later (the background step of start, the devices dialog).
    const s = await api.accountStatus();
    return { deviceStatus: s.deviceStatus, deviceCode: s.deviceCode };
  }
}

const signOutQuietly = () => cloud.signOut().catch(() => {});

export const useAuth = create<AuthState>((set, get) => {
  const afterSignIn = async (user: CloudUser, phone: string) => {
    const claims = await cloud.claims();
    if (isStaffAccount(user.uid, claims)) {
      await signOutQuietly();
      set({ busy: false, error: 'staff' });
      return;
    }
    let device: Device;
    try {
      device = await linkAndRegister(user, phone);
    } catch (e) {
      if (errorCode(e) === 'conflict') {
        set({ busy: false, error: 'other_shop', errorText: errorText(e), otherShop: { uid: user.uid, phone } });
      } else {
        await signOutQuietly();
        set({ busy: false, error: 'link', errorText: errorText(e) });
      }
      return;
    }
    const restore = await restoreState(user.uid);
    set({ busy: false, uid: user.uid, phone, ...restore, ...device });
    void useShop.getState().load();
  };

  const onUser = async (u: CloudUser | null) => {
    if (inProgress) return;
    if (!u) {
      set({ ready: true, uid: null, phone: '' });
      return;
    }
    let status: AccountStatus | null = null;
    if (inShell) status = await api.accountStatus().catch(() => null);
    if (inShell && (!status || status.uid !== u.uid)) {
      const pending = await api.takePendingSwitch(u.uid).catch(() => null);
      if (typeof pending === 'string' && pending) {
        inProgress = true;
        set({ busy: true });
        try {
          await afterSignIn(u, pending);
        } catch (e) {
          await signOutQuietly();
          set({ busy: false, error: 'link', errorText: errorText(e) });
        } finally {
          inProgress = false;
          set({ ready: true });
        }
        return;
      }
      await signOutQuietly();
      set({ ready: true, uid: null, phone: '' });
      return;
    }
    const restore = await restoreState(u.uid);
    const phone = status?.phone || (u.email ?? '').split('@')[0] || '';
    set({
      ready: true, uid: u.uid, phone, ...restore,
      deviceStatus: status?.deviceStatus ?? '', deviceCode: status?.deviceCode ?? '',
    });
    if (status && navigator.onLine && status.deviceStatus !== 'active' && status.deviceStatus !== 'removed') {
      linkAndRegister(u, status.phone)
        .then((d) => set(d))
        .catch(() => {});
    }
  };

  return {
    ready: false,
    uid: null,
    phone: '',
    demo: false,
    deviceStatus: '',
    deviceCode: '',
    busy: false,
    error: null,
    errorText: '',
    restore: 'check',
    restoreError: '',
    restored: false,
    otherShop: null,

    start: () => {
      if (started) return;
      started = true;
      cloud.onAuthChange((u) => void onUser(u));
    },

    signIn: async (numberText, password, country = 'IN') => {
      const parsed = parsePhone(numberText, country);
      if (!parsed) {
        set({ error: 'number', errorText: '' });
        return;
      }
      set({ busy: true, error: null, errorText: '' });
      inProgress = true;
      try {
        const user = await cloud.signIn(signInEmail(parsed.full), signInPassword(password));
        await afterSignIn(user, parsed.full);
      } catch (e) {
        const code = errorCode(e);
        // No half-signed-in state survives a failure after the sign-in itself.
        if (cloud.currentUser()) await signOutQuietly();
        set({ busy: false, error: signInErrorKind(code), errorText: code || errorText(e) });
      } finally {
        inProgress = false;
      }
    },

    switchShop: async () => {
      const other = get().otherShop;
      if (!other) return;
      set({ busy: true });
      try {
        await api.switchShop(other.uid, other.phone);
      } catch (e) {
        set({ busy: false, error: 'link', errorText: errorText(e) });
      }
    },

    cancelSwitch: async () => {
      await signOutQuietly();
      set({ otherShop: null, error: null, errorText: '' });
    },

    verifySignupCode: async (confirmation, code) => {
      set({ busy: true, error: null, errorText: '' });
      inProgress = true;
      try {
        verifiedUser = await confirmation.confirm(code);
        set({ busy: false });
        return null;
      } catch (e) {
        inProgress = false;
        set({ busy: false });
        return signupErrorKey(e);
      }
    },

    finishSignup: async (password, digits) => {
      const user = verifiedUser;
      if (!user) return 'signupFailed';
      set({ busy: true, error: null, errorText: '' });
      inProgress = true;
      try {
        try {
          await cloud.linkPassword(signInEmail(digits), signInPassword(password));
        } catch (e) {
          if (!ALREADY_LINKED.has(errorCode(e))) {
            set({ busy: false });
            return signupErrorKey(e);
          }
        }
        const now = Date.now();
        await cloud.mergeDoc(`users/${user.uid}`, { uid: user.uid, phone: `+${digits}`, createdAt: now, lastLoginAt: now });
        await afterSignIn(user, digits);
        verifiedUser = null;
        return null;
      } catch (e) {
        set({ busy: false });
        return signupErrorKey(e);
      } finally {
        inProgress = false;
      }
    },

    cancelSignup: async () => {
      if (verifiedUser) {
        await signOutQuietly();
        verifiedUser = null;
      }
      inProgress = false;
    },

    logOut: async () => {
      await cloud.signOut();
      set({ otherShop: null });
      set({ uid: null, deviceStatus: '', deviceCode: '', restore: 'check' });
    },

    registerAgain: async () => {
      if (!cloud.currentUser() || !inShell) return '';
      const reg = await api.registerDevice(await cloud.idToken(true));
      set((s) => ({ deviceStatus: reg.status, deviceCode: reg.deviceCode || s.deviceCode }));
      return reg.status;
    },

    markRemoved: () => set({ deviceStatus: 'removed' }),

    checkRestore: async () => {
      const uid = get().uid;
      if (!uid) return;
      set({ restore: 'check', restoreError: '' });
      const next = await restoreState(uid);
      if (get().uid === uid) set(next);
    },

    restoreDone: () => {
      set({ restore: 'done', restored: true });
      void useShop.getState().load();
    },
  };
});

/** The same store under the name the screens' contract gives it. */
export const authStore = useAuth;
