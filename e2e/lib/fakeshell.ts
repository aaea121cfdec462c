// A scripted stand-in for the shell's page interface, installed before any
// page script runs. It lets the gates be driven into states that a fresh
// core cannot show on demand (a failing read, a locked counter).
import type { Page } from 'playwright-core';

export interface FakeShellConfig {
  /** Answers by command name. */
  answers: Record<string, unknown>;
  /** Commands that fail this many times with this error before they answer. */
  failures?: Record<string, { times: number; error: unknown }>;
  /** Sessions given by unlock_counter, by user id and PIN ("id:pin"). */
  unlocks?: Record<string, unknown>;
}

declare global {
  interface Window {
    __fake: { calls: { cmd: string; payload: unknown }[]; emit: (event: string, payload: unknown) => void; config: FakeShellConfig };
  }
}

/** The account status of the PC that seedSignedIn's account owns. */
export const SIGNED_IN_STATUS = { uid: 'uid-e2e', phone: '919876543210', deviceCode: 'M1', deviceStatus: 'active', installId: 'e2e0000000000001' };

export async function installFakeShell(page: Page, config: FakeShellConfig): Promise<void> {
  config.answers = { account_status: SIGNED_IN_STATUS, take_pending_switch: null, ...config.answers };
  await page.addInitScript((cfg: FakeShellConfig) => {
    const listeners = new Map<string, Set<(p: unknown) => void>>();
    const calls: { cmd: string; payload: unknown }[] = [];
    const failures = { ...(cfg.failures ?? {}) };
    const locked = {
      usersEnabled: true, locked: true, user: null,
      perms: { role: 'cashier', modes: [], maxDisc: 0, returns: false, reports: false, cost: false, inventory: false, udhaar: false, edits: 'none', editMin: 10 },
    };
    window.__fake = {
      calls,
      config: cfg,
      emit: (event, payload) => listeners.get(event)?.forEach((h) => h(payload)),
    };
    window.__TAVRELON_IN_SHELL__ = true;
    window.__TAVRELON_SHELL__ = {
      invoke: async (cmd: string, payload?: object | Uint8Array) => {
        calls.push({ cmd, payload });
        const f = failures[cmd];
        if (f && f.times > 0) {
          f.times -= 1;
          throw f.error;
        }
        if (cmd === 'unlock_counter') {
          const p = payload as { id: number; pin: string };
          const next = cfg.unlocks?.[`${p.id}:${p.pin}`];
          if (!next) throw { code: 'invalid', message: 'wrong PIN' };
          cfg.answers.session_info = next;
          return next;
        }
        if (cmd === 'lock_counter') {
          cfg.answers.session_info = locked;
          return null;
        }
        if (cmd in cfg.answers) return cfg.answers[cmd];
        throw `unknown command ${cmd}`;
      },
      listen: async (event: string, handler: (p: unknown) => void) => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)!.add(handler);
        return () => listeners.get(event)!.delete(handler);
      },
      open: async () => {},
    };
  }, config);
}

/** A shop already signed in on this PC, language chosen. */
export async function seedSignedIn(page: Page, lang: 'en' | 'hi' = 'en'): Promise<void> {
  await page.addInitScript((l: string) => {
    if (localStorage.getItem('tv.e2e.seeded')) return;
    localStorage.setItem('tv.e2e.seeded', '1');
    localStorage.setItem('tv.settings', JSON.stringify({ lang: l, langChosen: true }));
    const email = '919876543210@e2e';
    localStorage.setItem('tv.cloud.accounts', JSON.stringify({ 'uid-e2e': { uid: 'uid-e2e', email, claims: {} } }));
    localStorage.setItem('tv.cloud.session', JSON.stringify({ uid: 'uid-e2e' }));
  }, lang);
}

export const OWNER_PERMS = {
  role: 'owner', modes: ['CASH', 'UPI', 'UDHAAR'], maxDisc: 100, returns: true, reports: true, cost: true,
  inventory: true, udhaar: true, edits: 'all', editMin: 10,
};

export const SHOP = {
  name: 'Sharma General Store', setupDone: true, displayOnStart: false, counter: '1', cashier: 'Owner', deviceCode: 'M1',
  phone: '9876543210', upiId: '', gstEnabled: true, gstDefaultRate: 0, gstExclusive: false, gstComposition: false, roundOff: true,
};
