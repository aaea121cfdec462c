// The counter's keyboard pieces shared by the screens: beeps, shortcut keys,
// and telling a barcode scanner's burst of keys from a person typing.
import { useEffect, useRef } from 'react';

let audio: AudioContext | null = null;

export function playTone(freq: number, ms: number, wave: OscillatorType, volume: number): void {
  try {
    audio ??= new AudioContext();
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    osc.type = wave;
    osc.frequency.value = freq;
    const now = audio.currentTime;
    gain.gain.setValueAtTime(volume, now);
    gain.gain.exponentialRampToValueAtTime(0.0001, now + ms / 1000);
    osc.connect(gain).connect(audio.destination);
    osc.start(now);
    osc.stop(now + ms / 1000);
  } catch {
    // no sound device or sound not allowed: the counter works on without it
  }
}

export const beepOk = (): void => playTone(1320, 90, 'sine', 0.12);
export const beepError = (): void => playTone(220, 260, 'square', 0.06);

/** "Ctrl+D", "F2", "Escape": Control and the key; Shift, Alt and the Windows key are not part of it. */
export function keyName(e: KeyboardEvent): string {
  const key = e.key.length === 1 ? e.key.toUpperCase() : e.key;
  return (e.ctrlKey ? 'Ctrl+' : '') + key;
}

function inTextField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || !el.tagName) return false;
  return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable;
}

export type Shortcuts = Record<string, (e: KeyboardEvent) => void>;

/** Decides a key press for a shortcut map; answers the handler to run, if any. */
export function shortcutFor(map: Shortcuts, e: KeyboardEvent): ((e: KeyboardEvent) => void) | undefined {
  const name = keyName(e);
  const handler = map[name];
  if (!handler) return undefined;
  if (inTextField(e.target) && !(/^F\d+$/.test(e.key) || e.ctrlKey || e.key === 'Escape')) return undefined;
  return handler;
}

export function useShortcuts(map: Shortcuts, enabled = true): void {
  const ref = useRef({ map, enabled });
  ref.current = { map, enabled };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!ref.current.enabled) return;
      const handler = shortcutFor(ref.current.map, e);
      if (!handler) return;
      e.preventDefault();
      handler(e);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

/** Takes a code a scanner typed into a field back out of it, so the screen's state sees the change. */
export function removeTypedCode(el: HTMLInputElement | HTMLTextAreaElement, code: string): void {
  if (!el.value.endsWith(code)) return;
  const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(proto, 'value')?.set;
  const next = el.value.slice(0, el.value.length - code.length);
  if (setter) setter.call(el, next);
  else el.value = next;
  el.dispatchEvent(new Event('input', { bubbles: true }));
}

const GAP_MS = 35;
const MIN_SCAN = 6;

/** The scanner rule on its own: feed it key presses with their times; it answers a code on a scan's Enter. */
export class ScanReader {
  private buffer = '';
  private last = -Infinity;
  key(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'altKey' | 'metaKey'>, now: number): string | null {
    const gap = now - this.last;
    this.last = now;
    if (e.key === 'Enter') {
      const code = gap <= GAP_MS ? this.buffer : '';
      this.buffer = '';
      return code.length >= MIN_SCAN ? code : null;
    }
    if (e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) {
      if (gap > GAP_MS) this.buffer = '';
      this.buffer += e.key;
    }
    return null;
  }
}

export function useScanner(onScan: (code: string) => void): void {
  const ref = useRef(onScan);
  ref.current = onScan;
  useEffect(() => {
    const reader = new ScanReader();
    const onKey = (e: KeyboardEvent) => {
      const el = e.target as Element | null;
      if (el?.closest?.('[data-scan-target]')) return;
      const code = reader.key(e, performance.now());
      if (code === null) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement) removeTypedCode(el, code);
      ref.current(code);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);
}
