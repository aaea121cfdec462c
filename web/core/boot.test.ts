// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  vi.resetModules();
  document.body.innerHTML = '<div id="boot"><div id="boot-fill"></div><div id="boot-text"></div></div><div id="root"></div>';
});

describe('start screen', () => {
  it('never moves the bar back and stops once finished', async () => {
    const { bootStep, bootDrop } = await import('./boot');
    bootStep(35, 'Checking your login…');
    bootStep(20, 'Opening your shop…');
    const fill = document.getElementById('boot-fill')!;
    expect(fill.style.width).toBe('35%');
    expect(document.getElementById('boot-text')!.textContent).toBe('Opening your shop…');
    bootDrop();
    expect(document.getElementById('boot')).toBeNull();
    bootStep(90, 'late');
  });

  it('fades the layer out no sooner than 700 ms after start', async () => {
    vi.useFakeTimers();
    const { bootDone } = await import('./boot');
    bootDone();
    expect(document.getElementById('boot-fill')!.style.width).toBe('100%');
    vi.advanceTimersByTime(600);
    expect(document.getElementById('boot')!.classList.contains('tv-out')).toBe(false);
    vi.advanceTimersByTime(400);
    expect(document.getElementById('boot')!.classList.contains('tv-out')).toBe(true);
    vi.advanceTimersByTime(400);
    expect(document.getElementById('boot')).toBeNull();
    vi.useRealTimers();
  });
});

describe('key guards', () => {
  it.each([
    [{ key: 'F5', ctrlKey: false, shiftKey: true }, 'F5'],
    [{ key: 'r', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+R'],
    [{ key: 'R', ctrlKey: true, shiftKey: false }, 'Ctrl+R'],
    [{ key: 'a', ctrlKey: false, shiftKey: true }, 'A'],
    [{ key: 'F12', ctrlKey: false, shiftKey: false }, 'F12'],
  ])('names %j as %s', async (e, name) => {
    const { keyName } = await import('./boot');
    expect(keyName(e)).toBe(name);
  });

  it('cancels browser keys, menus outside fields, and drops outside drop targets', async () => {
    const { installKeyGuards } = await import('./boot');
    installKeyGuards();
    document.body.innerHTML = '<input id="f"><div id="d" data-drop-target><span id="in"></span></div><p id="p"></p>';
    const fire = (target: Element | Window, e: Event) => {
      target.dispatchEvent(e);
      return e.defaultPrevented;
    };
    const key = (k: string, ctrl = false, shift = false, alt = false) =>
      fire(window, new KeyboardEvent('keydown', { key: k, ctrlKey: ctrl, shiftKey: shift, altKey: alt, cancelable: true }));
    expect([key('F5', false, true), key('F5', false, false, true), key('f', true), key('r', true, true), key('a')]).toEqual([
      true, true, true, true, false,
    ]);
    const menu = (id: string) => fire(document.getElementById(id)!, new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
    expect([menu('f'), menu('p')]).toEqual([false, true]);
    const drop = (id: string) => fire(document.getElementById(id)!, new Event('drop', { bubbles: true, cancelable: true }));
    expect([drop('in'), drop('p')]).toEqual([false, true]);
  });

  it('recognises the display window by display=1 exactly', async () => {
    const { isDisplayWindow } = await import('./boot');
    expect(isDisplayWindow('?display=1')).toBe(true);
    expect(isDisplayWindow('?x=2&display=1')).toBe(true);
    expect(isDisplayWindow('?display=10')).toBe(false);
    expect(isDisplayWindow('')).toBe(false);
  });
});
