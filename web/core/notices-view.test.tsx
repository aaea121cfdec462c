import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { api, installBackend } from './api';
import { DailyNotice, NOTICE_READ_MS, NOTICE_REFRESH_MS, useDailyNotice, useShopList } from './notices';
import { useLang } from './i18n';
import { createMockApi } from './mock';
import { LOCKED_PERMS, OWNER_PERMS, useSession } from './session';

beforeAll(() => installBackend(createMockApi()));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  useSession.setState({ info: null });
  useShopList.setState({ asked: false, rebuilt: false });
  useDailyNotice.setState({ notice: null });
  localStorage.clear();
});

describe('DailyNotice', () => {
  it('never checks for a user without the reports right', async () => {
    const spy = vi.spyOn(api, 'reportSummary');
    useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...LOCKED_PERMS, modes: ['CASH'] } } });
    render(<DailyNotice />);
    await act(async () => {});
    expect(spy).not.toHaveBeenCalled();
  });

  it('shows the afternoon notice until closed', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 0, 1, 14, 0));
    vi.spyOn(api, 'reportSummary').mockResolvedValue({
      bills: 0, salesPaise: 0, averagePaise: 0, discountPaise: 0, taxPaise: 0, byMode: [], udhaarGivenPaise: 0,
      udhaarCollectedPaise: 0, topItems: [], daily: [], lowStock: [],
    });
    useSession.setState({ info: { usersEnabled: false, locked: false, user: null, perms: OWNER_PERMS } });
    const view = render(<DailyNotice />);
    await act(async () => {});
    expect(view.getByRole('status').textContent).toContain('Quiet afternoon?');
    await act(async () => view.getByRole('button', { name: 'Cancel' }).click());
    expect(view.queryByRole('status')).toBeNull();
  });

  it('keeps the night summary true while shown, in the screen\'s language, and lets it go once read', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    vi.setSystemTime(new Date(2026, 0, 1, 22, 5));
    const day = { bills: 1, salesPaise: 159800, averagePaise: 159800 };
    vi.spyOn(api, 'reportSummary').mockImplementation(async (_from, to) => (to === 0 ? { ...day } : { bills: 0, salesPaise: 0, averagePaise: 0 }) as never);
    useSession.setState({ info: { usersEnabled: false, locked: false, user: null, perms: OWNER_PERMS } });
    const first = render(<DailyNotice />);
    // The layout drawn again while the first check runs: the notice is not lost to the day's mark.
    first.unmount();
    await act(async () => {});
    const view = render(<DailyNotice />);
    await act(async () => {});
    expect(view.getByRole('status').textContent).toBe("Today's sale: ₹1,598 · 1 bill · avg ₹1,598");
    Object.assign(day, { bills: 9, salesPaise: 1329200, averagePaise: 147700 });
    await act(async () => void vi.advanceTimersByTime(NOTICE_REFRESH_MS));
    expect(view.getByRole('status').textContent).toBe("Today's sale: ₹13,292 · 9 bills · avg ₹1,477");
    act(() => useLang.getState().setLang('hi'));
    expect(view.getByRole('status').textContent).toBe('आज की बिक्री: ₹13,292 · 9 बिल · औसत ₹1,477');
    await act(async () => void vi.advanceTimersByTime(NOTICE_READ_MS));
    expect(view.queryByRole('status')).toBeNull();
    act(() => useLang.getState().setLang('en'));
  });

  it('tells once, to any user, that the shop list was rebuilt', async () => {
    const info = vi.spyOn(api, 'appInfo').mockResolvedValue({ version: '0.1.5', schema: 22, encrypted: true, shopsRebuilt: true });
    useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...LOCKED_PERMS, modes: ['CASH'] } } });
    const view = render(<DailyNotice />);
    await act(async () => {});
    expect(view.getByRole('status').textContent).toContain('The list of shops on this PC was damaged');
    await act(async () => view.getByRole('button', { name: 'Cancel' }).click());
    expect(view.queryByRole('status')).toBeNull();
    // The layout comes back (after a lock, say): the core is not asked again.
    view.unmount();
    const again = render(<DailyNotice />);
    await act(async () => {});
    expect(again.queryByRole('status')).toBeNull();
    expect(info).toHaveBeenCalledTimes(1);
  });

  it('says nothing of the shop list when it read, or when the core cannot tell', async () => {
    useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: { ...LOCKED_PERMS, modes: ['CASH'] } } });
    for (const answer of [
      () => Promise.resolve({ version: '0.1.5', schema: 22, encrypted: true, shopsRebuilt: false }),
      () => Promise.reject({ code: 'invalid', message: 'not available in this version: app_info' }),
    ]) {
      useShopList.setState({ asked: false, rebuilt: false });
      vi.spyOn(api, 'appInfo').mockImplementation(answer);
      const view = render(<DailyNotice />);
      await act(async () => {});
      expect(view.queryByRole('status')).toBeNull();
      view.unmount();
    }
  });
});
