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

// In the session's storage, which a reload keeps and a new start of the
// program does not: a start opens on the first screen, a reload where it was.

/** The screen that was open when the page last changed screens, and whose counter it was (null: nobody signed in). */
export interface KeptScreen {
  screen: string;
  user: number | null;
}

export function keptScreen(): KeptScreen | null {
  try {
    const v: unknown = JSON.parse(sessionStorage.getItem(SCREEN_KEY) ?? 'null');
    if (!v || typeof v !== 'object') return null;
    const { screen, user } = v as Partial<KeptScreen>;
    return typeof screen === 'string' ? { screen, user: typeof user === 'number' ? user : null } : null;
  } catch {
    return null;
  }
}

export function keepScreen(screen: string, user: number | null): void {
  try {
    sessionStorage.setItem(SCREEN_KEY, JSON.stringify({ screen, user }));
  } catch {
    // the next reload opens the first screen
  }
}
