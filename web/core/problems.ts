// Problems of this page load and the toasts. Every error toast is also a
// problem, and inside the shell every problem goes to the core's support log
// (a build without that log is asked once; the facade then stops asking).
import { create } from 'zustand';
import { api, errorText, inShell, isNotAvailable, type Api } from './api';
import type { Problem } from './contract';

interface ProblemsState {
  chainBroken: number | null;
  errors: Problem[];
  setChain: (id: number | null) => void;
  addError: (text: string) => void;
}

const MAX_PROBLEMS = 20;
const PROBLEM_CHARS = 300;

/** The first n characters (Unicode scalar values, not UTF-16 units). */
export function firstChars(text: string, n: number): string {
  return Array.from(text).slice(0, n).join('');
}

export const useProblems = create<ProblemsState>((set) => ({
  chainBroken: null,
  errors: [],
  setChain: (id) => set({ chainBroken: id }),
  addError: (text) => {
    if (inShell) api.logProblem(text).catch(() => {});
    set((s) => ({ errors: [...s.errors, { at: Date.now(), text: firstChars(text, PROBLEM_CHARS) }].slice(-MAX_PROBLEMS) }));
  },
}));

let chainCheck: Promise<void> | null = null;
let chainCheckAgain = false;

/**
 * Whether the bill records were changed outside the program. A build without
 * the check leaves the warning off; any other failure is shown. The walk
 * grows with the bills, so a call while one runs starts none of its own: it
 * asks for one more check once the running one ends, which then sees every
 * change made meanwhile.
 */
export function checkBillChain(source: Pick<Api, 'verifyBills'> = api): Promise<void> {
  if (chainCheck) {
    chainCheckAgain = true;
    return chainCheck;
  }
  chainCheck = (async () => {
    do {
      chainCheckAgain = false;
      try {
        useProblems.getState().setChain((await source.verifyBills()) ?? null);
      } catch (e) {
        if (!isNotAvailable(e)) useToasts.getState().show(errorText(e), 'error');
      }
    } while (chainCheckAgain);
  })().finally(() => {
    chainCheck = null;
  });
  return chainCheck;
}

export type Tone = 'ok' | 'error';

export interface Toast {
  id: number;
  text: string;
  tone: Tone;
}

interface ToastsState {
  toasts: Toast[];
  show: (text: string, tone?: Tone) => void;
}

let nextToastId = 1;
const MAX_TOASTS = 3;

export const useToasts = create<ToastsState>((set) => ({
  toasts: [],
  show: (text, tone = 'ok') => {
    if (tone === 'error') useProblems.getState().addError(text);
    const id = nextToastId++;
    set((s) => ({ toasts: [...s.toasts, { id, text, tone }].slice(-MAX_TOASTS) }));
    setTimeout(() => set((s) => ({ toasts: s.toasts.filter((x) => x.id !== id) })), tone === 'error' ? 3200 : 1600);
  },
}));

function reasonText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason && typeof reason === 'object' && 'message' in reason) return String((reason as { message: unknown }).message);
  try {
    const json = JSON.stringify(reason);
    if (json !== undefined) return json;
  } catch {
    // no JSON form
  }
  return String(reason);
}

let hooksInstalled = false;

/** Records errors that no screen handled; called once at start in both windows. */
export function installErrorHooks(): void {
  if (hooksInstalled) return;
  hooksInstalled = true;
  window.addEventListener('error', (e) => useProblems.getState().addError(String(e.message)));
  window.addEventListener('unhandledrejection', (e) => useProblems.getState().addError(reasonText(e.reason)));
}
