// The page interface that the desktop shell (and its loopback serve mode)
// sets on the window before any page script runs.

export interface ShellInterface {
  invoke(cmd: string, payload?: object | Uint8Array, opts?: { headers?: Record<string, string> }): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  open(url: string): Promise<void>;
}

declare global {
  interface Window {
    __TAVRELON_IN_SHELL__?: boolean;
    __TAVRELON_SHELL__?: ShellInterface;
  }
}

/** True inside the desktop shell and its serve mode; read once at load. */
export const inShell: boolean = typeof window !== 'undefined' && window.__TAVRELON_IN_SHELL__ === true;

/** True in the desktop window (its pages come from the program's own scheme), false in a browser. */
export const inWindow: boolean = typeof window !== 'undefined' && window.location.protocol === 'tavrelon:';

function shell(): ShellInterface {
  const s = window.__TAVRELON_SHELL__;
  if (!s) throw { code: 'invalid', message: 'the desktop shell is not available' };
  return s;
}

/** Calls a command by name with the facade's call convention. */
export function invoke<T = unknown>(
  cmd: string, payload: object | Uint8Array = {}, headers?: Record<string, string>,
): Promise<T> {
  try {
    return (shell().invoke(cmd, payload, headers ? { headers } : undefined) as Promise<T>).catch((e: unknown) => {
      throw normalizeRefusal(e);
    });
  } catch (e) {
    return Promise.reject(normalizeRefusal(e));
  }
}

/** A refusal that arrives as the JSON text of an error object becomes that object. */
export function normalizeRefusal(e: unknown): unknown {
  if (typeof e !== 'string' || !e.startsWith('{')) return e;
  try {
    const parsed: unknown = JSON.parse(e);
    return parsed && typeof parsed === 'object' && 'message' in parsed ? parsed : e;
  } catch {
    return e;
  }
}

/** Listens to a shell event; resolves to the stop function. */
export function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  try {
    return shell().listen(event, handler);
  } catch (e) {
    return Promise.reject(e);
  }
}

let nextChannel = Math.floor(Math.random() * 1_000_000) * 1000;

/**
 * A message channel for one command call: `id` is the argument the command
 * takes ("__CHANNEL__:ID"), and each message the core sends on it reaches
 * `onMessage`. Close it once the command has answered.
 */
export async function channel<T = unknown>(onMessage: (message: T) => void): Promise<{ id: string; close: () => void }> {
  const id = `__CHANNEL__:${++nextChannel}`;
  const stop = await listen(id, (payload) => onMessage(payload as T));
  return { id, close: stop };
}
