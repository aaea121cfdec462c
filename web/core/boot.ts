// The start screen drawn by index.html before any application code, and the
// page-wide guards against browser keys, menus and dropped files.
import { api, inShell } from './api';

const MIN_SHOWN_MS = 700;
let finished = false;
export const startedAt = typeof performance !== 'undefined' ? performance.now() : 0;

const byId = (id: string) => document.getElementById(id);

export function bootStep(percent: number, text: string): void {
  if (finished) return;
  const fill = byId('boot-fill');
  if (fill) {
    const current = parseFloat(fill.style.width) || 0;
    if (percent > current) fill.style.width = `${percent}%`;
  }
  const line = byId('boot-text');
  if (line && line.textContent !== text) line.textContent = text;
}

export function bootDone(): void {
  if (finished) return;
  finished = true;
  const layer = byId('boot');
  if (!layer) return;
  const fill = byId('boot-fill');
  if (fill) fill.style.width = '100%';
  const wait = Math.max(0, MIN_SHOWN_MS - (performance.now() - startedAt)) + 220;
  setTimeout(() => {
    layer.classList.add('tv-out');
    setTimeout(() => layer.remove(), 360);
  }, wait);
}

export function bootDrop(): void {
  finished = true;
  byId('boot')?.remove();
}

export function signalReady(): void {
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      if (inShell) api.appReady().catch(() => {});
    }),
  );
}

/** The customer-display window is opened at index.html?display=1. */
export function isDisplayWindow(search: string = window.location.search): boolean {
  return new URLSearchParams(search).get('display') === '1';
}

export function keyName(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'shiftKey'>): string {
  let name = '';
  if (e.ctrlKey) name += 'Ctrl+';
  if (e.ctrlKey && e.shiftKey) name += 'Shift+';
  return name + (e.key.length === 1 ? e.key.toUpperCase() : e.key);
}

const BLOCKED_KEYS = new Set([
  'F5', 'F7', 'Ctrl+R', 'Ctrl+Shift+R', 'Ctrl+F', 'Ctrl+G', 'Ctrl+H', 'Ctrl+J', 'Ctrl+O', 'Ctrl+S', 'Ctrl+U',
  'Ctrl+Shift+I', 'Ctrl+Shift+J', 'Ctrl+Shift+C', 'F12',
]);

let guardsInstalled = false;

export function installKeyGuards(target: Window = window): void {
  if (guardsInstalled) return;
  guardsInstalled = true;
  target.addEventListener('keydown', (e) => {
    if (BLOCKED_KEYS.has(keyName(e))) e.preventDefault();
  });
  target.addEventListener('contextmenu', (e) => {
    const el = e.target as Element | null;
    if (!el?.closest?.('input, textarea')) e.preventDefault();
  });
  target.addEventListener('dragover', (e) => e.preventDefault());
  target.addEventListener('drop', (e) => {
    const el = e.target as Element | null;
    if (!el?.closest?.('[data-drop-target]')) e.preventDefault();
  });
}
