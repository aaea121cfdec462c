// Forms typed but not saved yet (a purchase bill, a khata payment), kept in
// the page's storage on every change so that a reload, a crash or a power
// cut gives them back; the open bill of the counter is kept by the core.
const PREFIX = 'tv.draft.';

export function readDraft<T>(name: string): T | null {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(PREFIX + name) ?? 'null');
    return v && typeof v === 'object' ? (v as T) : null;
  } catch {
    return null;
  }
}

/** Keeps the draft; `lighter` is kept instead when storage is full (a photo that does not fit). */
export function keepDraft(name: string, value: unknown, lighter?: unknown): void {
  for (const v of lighter === undefined ? [value] : [value, lighter]) {
    try {
      localStorage.setItem(PREFIX + name, JSON.stringify(v));
      return;
    } catch {
      // try the lighter form, else keep nothing new
    }
  }
}

export function dropDraft(name: string): void {
  try {
    localStorage.removeItem(PREFIX + name);
  } catch {
    // nothing was kept
  }
}

const SCREEN_KEY = 'tv.screen';

/** The screen that was open when the page last changed screens. */
export function keptScreen(): string | null {
  try {
    return localStorage.getItem(SCREEN_KEY);
  } catch {
    return null;
  }
}

export function keepScreen(key: string): void {
  try {
    localStorage.setItem(SCREEN_KEY, key);
  } catch {
    // the next start opens the first screen
  }
}
