// The update store, dialog and chip against a scripted shell, with fake timers.
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateInfo } from '../core/contract';

type Handler = (payload: Record<string, unknown>) => unknown;
let calls: string[];
let answers: Record<string, Handler>;
let listeners: Map<string, (payload: unknown) => void>;

const info = (version: string, over: Partial<UpdateInfo> = {}): UpdateInfo => ({
  version, current: '0.1.5', notes: '', date: 0, downloaded: false, ...over,
});

async function load() {
  vi.resetModules();
  window.__TAVRELON_IN_SHELL__ = true;
  window.__TAVRELON_SHELL__ = {
    invoke: async (cmd: string, payload?: object | Uint8Array) => {
      if (cmd.includes('update')) calls.push(cmd);
      const h = answers[cmd];
      if (!h) throw { code: 'invalid', message: `not available in this version: ${cmd}` };
      return h((payload ?? {}) as Record<string, unknown>);
    },
    listen: async (event: string, handler: (payload: unknown) => void) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
    open: async () => {},
  };
  const store = await import('../core/update');
  // Most cases start at a free counter; the waiting case takes it away.
  store.updateHooks.counterOpen = true;
  const ui = await import('./UpdateUi');
  const { useUpdate } = store;
  function Root() {
    return (
      <>
        <ui.UpdateChip />
        <ui.UpdateDialog />
      </>
    );
  }
  const view = render(<Root />);
  return { ...store, view, useUpdate };
}

/** Lets the store's awaited calls settle under fake timers. */
const settle = () => act(async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
});

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  listeners = new Map();
  sessionStorage.clear();
  answers = { update_channel: () => 'stable', update_check: () => null };
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('update store', () => {
  it('opens the dialog 20 s after start; after Later the same version stays in the chip and a newer one opens it', async () => {
    answers.update_check = () => info('9.9.9', { notes: '1. A\n2. B • C' });
    const { view, useUpdate } = await load();
    const stop = useUpdate.getState().start();
    await act(async () => void vi.advanceTimersByTime(19_999));
    expect(calls).toEqual(['update_channel']);
    await act(async () => void vi.advanceTimersByTime(1));
    await settle();
    expect(view.getByRole('dialog', { name: 'Tavrelon 9.9.9 is ready' })).toBeTruthy();
    expect(view.getByText('You have 0.1.5 · new version 9.9.9')).toBeTruthy();
    const bullets = view.container.querySelectorAll('[data-update-notes] li');
    expect([...bullets].map((li) => li.textContent)).toEqual(['A', 'B', 'C']);
    expect(view.getByRole('button', { name: 'Later' })).toBeTruthy();
    expect(view.getByRole('button', { name: 'Update now' })).toBeTruthy();

    fireEvent.click(view.getByRole('button', { name: 'Later' }));
    expect(view.queryByRole('dialog')).toBeNull();
    await act(async () => void vi.advanceTimersByTime(21_600_000));
    await settle();
    expect(view.queryByRole('dialog')).toBeNull();
    expect(view.getByRole('button', { name: 'Update to 9.9.9' })).toBeTruthy();

    answers.update_check = () => info('9.9.10');
    await act(async () => void vi.advanceTimersByTime(21_600_000));
    await settle();
    expect(view.getByRole('dialog', { name: 'Tavrelon 9.9.10 is ready' })).toBeTruthy();
    stop();
  });

  it('waits behind the chip while a bill is open or the counter is not on screen, opens when the counter is free, and never takes its keys', async () => {
    answers.update_check = () => info('9.9.9');
    const { view, useUpdate, updateHooks } = await load();
    const counter = document.createElement('input');
    document.body.append(counter);
    let lines = 2;
    updateHooks.cartLines = () => lines;
    const stop = useUpdate.getState().start();
    counter.focus();
    await act(async () => void vi.advanceTimersByTime(20_000));
    await settle();
    expect(view.queryByRole('dialog')).toBeNull();
    expect(view.getByRole('button', { name: 'Update to 9.9.9' })).toBeTruthy();

    // The bill is saved: the dialog shows, and the next scan still reaches the counter.
    lines = 0;
    act(() => useUpdate.getState().counterChanged());
    expect(view.getByRole('dialog', { name: 'Tavrelon 9.9.9 is ready' })).toBeTruthy();
    expect(document.activeElement).toBe(counter);
    // A new bill begins under it: it goes back behind the chip.
    lines = 1;
    act(() => useUpdate.getState().counterChanged());
    expect(view.queryByRole('dialog')).toBeNull();

    // Asked for from the chip, it opens over the bill, says so, and takes the focus.
    fireEvent.click(view.getByRole('button', { name: 'Update to 9.9.9' }));
    await settle();
    expect(view.getByText('A bill is open at the counter. Finish or hold it before updating.')).toBeTruthy();
    expect(view.getByRole('dialog').contains(document.activeElement)).toBe(true);
    act(() => useUpdate.getState().counterChanged());
    expect(view.getByRole('dialog')).toBeTruthy();
    fireEvent.click(view.getByRole('button', { name: 'Cancel' }));

    // Off the counter (the language chooser, sign-up, the wizard, a locked counter) it waits the same way.
    lines = 0;
    updateHooks.counterOpen = false;
    await act(async () => void vi.advanceTimersByTime(21_600_000));
    await settle();
    expect(view.queryByRole('dialog')).toBeNull();
    updateHooks.counterOpen = true;
    act(() => useUpdate.getState().counterChanged());
    expect(view.getByRole('dialog', { name: 'Tavrelon 9.9.9 is ready' })).toBeTruthy();
    counter.remove();
    stop();
  });

  it('an open check with no update says so, and closing returns to idle', async () => {
    const { view, useUpdate } = await load();
    await act(async () => useUpdate.getState().open());
    await settle();
    expect(view.getByRole('dialog', { name: 'Tavrelon is up to date' })).toBeTruthy();
    expect(view.getByText('You have the latest version.')).toBeTruthy();
    fireEvent.click(view.getByRole('button', { name: 'Done' }));
    expect(useUpdate.getState().phase).toBe('idle');
    expect(view.queryByRole('dialog')).toBeNull();
  });

  it('follows the download: a second try restarts the bar, no size keeps it at 8 %, and the hook runs first', async () => {
    answers.update_check = () => info('9.9.9');
    let secondTry!: () => void;
    let finish!: () => void;
    answers.update_download = (p) => new Promise((resolve) => {
      const send = listeners.get(p.onEvent as string)!;
      send({ event: 'started', total: 2_097_152, attempt: 1 });
      send({ event: 'progress', downloaded: 1_048_576, total: 2_097_152 });
      send({ event: 'retrying', attempt: 1, waitS: 3, error: 'update:offline' });
      secondTry = () => {
        send({ event: 'started', total: 0, attempt: 2 });
        send({ event: 'progress', downloaded: 262_144, total: 0 });
      };
      finish = () => resolve(null);
    });
    const order: string[] = [];
    answers.update_install = () => {
      order.push('install');
      return null;
    };
    const { view, useUpdate, updateHooks } = await load();
    updateHooks.cartLines = () => 1;
    await act(async () => useUpdate.getState().open());
    await settle();
    expect(view.getByText('A bill is open at the counter. Finish or hold it before updating.')).toBeTruthy();

    const hook = vi.fn(() => {
      order.push('hook');
      return new Promise(() => {});  // never ends
    });
    await act(async () => void useUpdate.getState().install(hook));
    await settle();
    const bar = () => (view.container.querySelector('[data-update-bar]') as HTMLElement).style.width;
    expect(view.getByText('Connection dropped, trying again (try 2 of 3)…')).toBeTruthy();
    expect(bar()).toBe('0%');
    await act(async () => secondTry());
    expect(bar()).toBe('8%');
    expect(view.container.querySelector('[data-update-size]')).toBeNull();
    expect(view.getByRole('button', { name: 'Hide (keeps downloading)' })).toBeTruthy();
    await act(async () => finish());
    await settle();
    expect(useUpdate.getState().phase).toBe('installing');
    expect(view.getByText('Installing…')).toBeTruthy();
    expect(bar()).toBe('100%');
    expect(order).toEqual(['hook']);
    await act(async () => void vi.advanceTimersByTime(7_999));
    expect(order).toEqual(['hook']);
    await act(async () => void vi.advanceTimersByTime(1));
    await settle();
    expect(order).toEqual(['hook', 'install']);
    expect(listeners.size).toBe(0);
  });

  it('shows the progress with its size, and an error reason in the dialog', async () => {
    answers.update_check = () => info('9.9.9');
    answers.update_download = (p) => {
      listeners.get(p.onEvent as string)!({ event: 'started', total: 4_194_304, attempt: 1 });
      listeners.get(p.onEvent as string)!({ event: 'progress', downloaded: 1_048_576, total: 4_194_304 });
      return new Promise(() => {});
    };
    const { view, useUpdate } = await load();
    await act(async () => useUpdate.getState().check(false));
    await act(async () => void useUpdate.getState().install());
    await settle();
    expect(view.getByText('1.0 / 4.0 MB · 25%')).toBeTruthy();
    expect(view.getByRole('button', { name: 'Updating 25%' })).toBeTruthy();

    useUpdate.setState({ phase: 'available' });
    answers.update_download = () => {
      throw { code: 'invalid', message: 'update:relative URL without a base' };
    };
    await act(async () => void useUpdate.getState().install());
    await settle();
    expect(view.getByRole('alert').textContent).toBe(
      "The update didn't finish (relative URL without a base). Nothing was changed; try again.");
    expect(view.getByRole('button', { name: 'Try again' })).toBeTruthy();
  });

  it('offline, an open check fails at once without a call', async () => {
    const { view, useUpdate } = await load();
    vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    await act(async () => useUpdate.getState().open());
    expect(view.getByRole('dialog', { name: "Couldn't check for updates" })).toBeTruthy();
    expect(view.getByRole('alert').textContent).toContain('No internet');
    expect(calls).toEqual([]);
  });

  it('the pilot switch on the About page stores the channel and checks silently', async () => {
    answers.set_update_channel = (p) => p.channel;
    answers.app_info = () => ({ version: '0.1.5', schema: 28 });
    const { useUpdate } = await load();
    const { AboutPage } = await import('../settings/AppPages');
    const about = render(<AboutPage />);
    await settle();
    fireEvent.click(about.getByRole('switch', { name: 'Get new versions early' }));
    await settle();
    expect(calls.slice(-2)).toEqual(['set_update_channel', 'update_check']);
    expect(useUpdate.getState().channel).toBe('pilot');
    expect(useUpdate.getState().dialogOpen).toBe(false);
  });
});
