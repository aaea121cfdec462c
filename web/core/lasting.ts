// Notices that stay until the user has read them: where an exported file went
// (the window has no downloads bar), and a chat link that did not open.
import { create } from 'zustand';
import { api, errorText } from './api';
import { focusNextFrame } from './focus';

export type LastingNotice =
  | { kind: 'files'; paths: string[] }
  | { kind: 'link'; url: string; why: string };

interface LastingState {
  notice: LastingNotice | null;
  show: (notice: LastingNotice) => void;
  close: () => void;
}

// Where the keyboard was when the notice came, so closing it gives it back.
let returnTo: HTMLElement | null = null;

export const useLasting = create<LastingState>((set) => ({
  notice: null,
  show: (notice) => {
    if (document.activeElement instanceof HTMLElement && document.activeElement !== document.body) returnTo = document.activeElement;
    set({ notice });
  },
  close: () => {
    set({ notice: null });
    const back = returnTo;
    returnTo = null;
    focusNextFrame(() => (back?.isConnected ? back : document.querySelector<HTMLElement>('[data-scan-target]')));
  },
}));

export function showSavedFiles(paths: string[]): void {
  useLasting.getState().show({ kind: 'files', paths });
}

/** Opens a WhatsApp link; one that can't be opened is offered to copy, with its number. */
export async function openChatLink(url: string): Promise<void> {
  try {
    await api.openWhatsApp(url);
  } catch (e) {
    useLasting.getState().show({ kind: 'link', url, why: errorText(e) });
    throw e;
  }
}

/** The number a click-to-chat link is for, as "+91 98765 43210"; empty when it names none. */
export function linkNumber(url: string): string {
  const digits = /^https:\/\/wa\.me\/(\d+)/.exec(url)?.[1] ?? '';
  if (digits.length === 12 && digits.startsWith('91')) return `+91 ${digits.slice(2, 7)} ${digits.slice(7)}`;
  return digits ? `+${digits}` : '';
}

/** The folder of a saved file's path, and the file's own name. */
export function splitPath(path: string): { folder: string; name: string } {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return at < 0 ? { folder: '', name: path } : { folder: path.slice(0, at), name: path.slice(at + 1) };
}
