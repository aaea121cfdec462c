import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { api, installBackend } from './api';
import { DailyNotice } from './notices';
import { createMockApi } from './mock';
import { LOCKED_PERMS, OWNER_PERMS, useSession } from './session';

beforeAll(() => installBackend(createMockApi()));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  useSession.setState({ info: null });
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
    vi.spyOn(api, 'reportSummary').mockResolvedValue({ bills: 0, salesPaise: 0, averagePaise: 0 });
    useSession.setState({ info: { usersEnabled: false, locked: false, user: null, perms: OWNER_PERMS } });
    const view = render(<DailyNotice />);
    await act(async () => {});
    expect(view.getByRole('status').textContent).toContain('Quiet afternoon?');
    await act(async () => view.getByRole('button', { name: 'Cancel' }).click());
    expect(view.queryByRole('status')).toBeNull();
  });
});
