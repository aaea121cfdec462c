// The updater's side in the page: a silent check 20 s after start and every
// 6 hours, the open check the user asks for, and the download and install
// with their progress. The commands are called by name through the shell.
import { create } from 'zustand';
import { errorText } from './api';
import type { UpdateInfo } from './contract';
import { channel, inShell, invoke } from './shell';

export type UpdatePhase = 'idle' | 'checking' | 'available' | 'latest' | 'downloading' | 'installing' | 'error';
export type UpdateChannel = 'stable' | 'pilot';

type UpdateEvent =
  | { event: 'started'; total: number; attempt: number }
  | { event: 'progress'; downloaded: number; total: number }
  | { event: 'retrying'; attempt: number; waitS: number; error: string }
  | { event: 'verified' };

export const FIRST_CHECK_MS = 20_000;
export const CHECK_EVERY_MS = 21_600_000;
export const HOOK_WAIT_MS = 8_000;
export const LATER_KEY = 'tv.update.later';

/**
 * What other parts of the page lend the updater: the count of lines in the
 * counter's cart (the billing screen sets it), whether the counter is on
 * screen (the billing screen sets it), and the upload of waiting records for
 * a signed-in account, run before the install (the push loop sets it).
 */
export const updateHooks: {
  cartLines: () => number;
  counterOpen: boolean;
  upload: ((uid: string) => Promise<unknown>) | null;
} = { cartLines: () => 0, counterOpen: false, upload: null };

/**
 * An update found by itself waits behind the header chip until the counter is
 * on screen with no bill open: never over the language chooser, sign-up, the
 * wizard, a locked counter or a cart.
 */
const counterBusy = () => !updateHooks.counterOpen || updateHooks.cartLines() > 0;

interface UpdateState {
  ready: UpdateInfo | null;
  phase: UpdatePhase;
  downloaded: number;
  total: number;
  attempt: number;
  error: string;
  dialogOpen: boolean;
  /** The dialog opened by itself after a silent check: it leaves the focus where it was. */
  auto: boolean;
  /** A silent check found an update while the counter was busy: the dialog opens once it is free. */
  waiting: boolean;
  channel: UpdateChannel;
  start: () => () => void;
  /** Told by the counter when it is shown, hidden or its cart fills or empties: opens a waiting dialog, or puts an unasked one back. */
  counterChanged: () => void;
  open: () => void;
  close: () => void;
  later: () => void;
  install: (hook?: () => Promise<unknown>) => Promise<void>;
  setChannel: (channel: UpdateChannel) => Promise<void>;
  check: (silent: boolean) => Promise<void>;
}

function laterVersion(): string | null {
  try {
    return sessionStorage.getItem(LATER_KEY);
  } catch {
    return null;
  }
}

const busy = (phase: UpdatePhase) => phase === 'downloading' || phase === 'installing';

export const useUpdate = create<UpdateState>((set, get) => ({
  ready: null,
  phase: 'idle',
  downloaded: 0,
  total: 0,
  attempt: 0,
  error: '',
  dialogOpen: false,
  auto: false,
  waiting: false,
  channel: 'stable',

  start: () => {
    if (!inShell) return () => {};
    invoke<string>('update_channel').then(
      (c) => set({ channel: c === 'pilot' ? 'pilot' : 'stable' }),
      () => {},
    );
    const first = setTimeout(() => void get().check(true), FIRST_CHECK_MS);
    const every = setInterval(() => void get().check(true), CHECK_EVERY_MS);
    const online = () => {
      if (get().phase === 'error') void get().check(true);
    };
    window.addEventListener('online', online);
    return () => {
      clearTimeout(first);
      clearInterval(every);
      window.removeEventListener('online', online);
    };
  },

  check: async (silent) => {
    if (typeof navigator !== 'undefined' && navigator.onLine === false) {
      if (!silent) set({ phase: 'error', error: 'update:offline' });
      return;
    }
    if (busy(get().phase)) return;
    if (!silent) set({ phase: 'checking', error: '' });
    try {
      const u = await invoke<UpdateInfo | null>('update_check');
      // A download may have begun while the check ran.
      if (busy(get().phase)) return;
      if (u) {
        set((s) => {
          const opens = !s.dialogOpen && (!silent || laterVersion() !== u.version);
          const unasked = opens && silent;
          const held = unasked && counterBusy();
          return {
            ready: u, phase: 'available', error: '',
            dialogOpen: s.dialogOpen || (opens && !held),
            auto: s.dialogOpen ? s.auto : unasked && !held,
            waiting: held,
          };
        });
      } else {
        set({ ready: null, phase: silent ? 'idle' : 'latest' });
      }
    } catch (e) {
      if (!silent && !busy(get().phase)) set({ phase: 'error', error: errorText(e) });
    }
  },

  counterChanged: () => {
    const s = get();
    const busyNow = counterBusy();
    if (s.waiting && !busyNow && s.ready && s.phase === 'available') set({ dialogOpen: true, auto: true, waiting: false });
    else if (s.auto && s.dialogOpen && busyNow && s.phase === 'available') set({ dialogOpen: false, auto: false, waiting: true });
  },

  open: () => {
    set({ dialogOpen: true, auto: false, waiting: false });
    if (!busy(get().phase)) void get().check(false);
  },

  close: () => set((s) => ({
    dialogOpen: false, auto: false, waiting: false,
    phase: s.phase === 'latest' || s.phase === 'checking' ? 'idle' : s.phase,
  })),

  later: () => {
    const { ready } = get();
    if (ready) {
      try {
        sessionStorage.setItem(LATER_KEY, ready.version);
      } catch {
        // the session simply forgets it
      }
    }
    set({ dialogOpen: false, auto: false, waiting: false, phase: ready ? 'available' : 'idle', error: '' });
  },

  install: async (hook) => {
    const { phase, ready } = get();
    if (busy(phase) || !ready) return;
    set({ phase: 'downloading', downloaded: 0, total: 0, attempt: 1, error: '', auto: false, waiting: false });
    const fail = (e: unknown) => set({ phase: 'error', error: errorText(e), dialogOpen: true, auto: false });
    try {
      const events = await channel<UpdateEvent>((m) => {
        if (m.event === 'started') set({ total: m.total, attempt: m.attempt, downloaded: 0 });
        else if (m.event === 'progress') set((s) => ({ downloaded: m.downloaded, total: m.total !== 0 ? m.total : s.total }));
        else if (m.event === 'retrying') set({ attempt: m.attempt + 1, downloaded: 0 });
      });
      try {
        await invoke('update_download', { onEvent: events.id });
      } finally {
        events.close();
      }
    } catch (e) {
      fail(e);
      return;
    }
    set({ phase: 'installing', dialogOpen: true, auto: false });
    if (hook) {
      let timer: ReturnType<typeof setTimeout> | undefined;
      await Promise.race([
        hook().catch(() => {}),
        new Promise<void>((resolve) => { timer = setTimeout(resolve, HOOK_WAIT_MS); }),
      ]);
      clearTimeout(timer);
    }
    try {
      await invoke('update_install');
    } catch (e) {
      fail(e);
    }
  },

  setChannel: async (c) => {
    const answer = await invoke<string>('set_update_channel', { channel: c });
    set({ channel: answer === 'pilot' ? 'pilot' : 'stable' });
    void get().check(true);
  },
}));

/** The dialog's words for an updater error: a text key and its values. */
export function updateErrorWords(error: string): { key: string; values?: Record<string, string> } {
  switch (error) {
    case 'update:offline': return { key: 'updErrOffline' };
    case 'update:signature': return { key: 'updErrSignature' };
    case 'update:busy': return { key: 'updErrBusy' };
    case 'update:none': return { key: 'updErrNone' };
    default: return { key: 'updErrOther', values: { why: error.replace(/^update:/, '').slice(0, 120) } };
  }
}

/** The release notes as at most 8 short lines. */
export function noteLines(notes: string): string[] {
  return notes
    .split(/\r?\n|•/)
    .map((piece) => piece.replace(/^\s*[-*\d.]+\s*/, '').trim())
    .filter((piece) => piece !== '')
    .slice(0, 8);
}

export function updatePercent(downloaded: number, total: number, cap = true): number {
  if (total === 0) return 0;
  const pct = Math.round((downloaded / total) * 100);
  return cap ? Math.min(100, pct) : pct;
}

export function megabytes(bytes: number): string {
  return (bytes / 1_048_576).toFixed(1);
}
