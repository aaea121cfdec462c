import { beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, installBackend } from './api';
import { createMockApi } from './mock';
import { canTakeMode, OWNER_PERMS, permsOf, useSession, type Perms } from './session';

beforeAll(() => installBackend(createMockApi()));

const locked: Perms = {
  role: 'cashier', modes: [], maxDisc: 0, returns: false, reports: false, cost: false, inventory: false,
  udhaar: false, edits: 'none', editMin: 10,
};

describe('canTakeMode', () => {
  it.each([
    [['CASH', 'UPI', 'UDHAAR'], { CASH: true, UPI: true, CARD: true, UDHAAR: true, CREDIT_NOTE: true }],
    [['UPI'], { CASH: false, UPI: true, CARD: true, UDHAAR: false, CREDIT_NOTE: true }],
    [['CASH'], { CASH: true, UPI: false, CARD: false, UDHAAR: false, CREDIT_NOTE: true }],
    [[], { CASH: false, UPI: false, CARD: false, UDHAAR: false, CREDIT_NOTE: true }],
  ])('with modes %j', (modes, expected) => {
    const perms = { ...locked, modes };
    for (const [mode, ok] of Object.entries(expected)) expect([mode, canTakeMode(perms, mode)]).toEqual([mode, ok]);
  });

  it('compares mode texts exactly', () => {
    expect(canTakeMode(OWNER_PERMS, 'card')).toBe(false);
    expect(canTakeMode(OWNER_PERMS, 'cash')).toBe(false);
  });
});

describe('session store', () => {
  beforeEach(() => useSession.setState({ info: null }));

  it('gives the owner rights before any session is known', () => {
    expect(permsOf(null)).toEqual(OWNER_PERMS);
    expect(OWNER_PERMS.modes).toEqual(['CASH', 'UPI', 'UDHAAR']);
  });

  it('follows the core through load, unlock and lock; a wrong PIN keeps the session', async () => {
    const s = useSession.getState();
    await s.load();
    expect(useSession.getState().info).toMatchObject({ usersEnabled: false, locked: false, user: null, perms: OWNER_PERMS });
    await api.saveUser({ user: { id: null, name: 'Ravi', perms: OWNER_PERMS, isActive: true }, pin: '4321' });
    await s.load();
    expect(useSession.getState().info).toMatchObject({ usersEnabled: true, locked: false, user: { name: 'Ravi' } });
    await s.lock();
    expect(useSession.getState().info).toMatchObject({ usersEnabled: true, locked: true, user: null, perms: locked });
    const before = useSession.getState().info;
    await expect(s.unlock(1, '0000')).rejects.toMatchObject({ code: 'invalid', message: 'wrong PIN' });
    await expect(s.unlock(1, '0000')).rejects.toMatchObject({ message: 'wrong PIN' });
    expect(useSession.getState().info).toBe(before);
    await s.unlock(1, '4321');
    expect(useSession.getState().info).toMatchObject({ locked: false, user: { id: 1, name: 'Ravi' }, perms: { role: 'owner' } });
  });
});

describe('lock', () => {
  it('shows the counter locked when the session cannot be read after locking', async () => {
    useSession.setState({ info: { usersEnabled: true, locked: false, user: null, perms: OWNER_PERMS } });
    const lockSpy = vi.spyOn(api, 'lockCounter').mockResolvedValueOnce(null);
    const infoSpy = vi.spyOn(api, 'sessionInfo').mockRejectedValueOnce({ code: 'invalid', message: 'busy' });
    await expect(useSession.getState().lock()).rejects.toMatchObject({ message: 'busy' });
    expect(useSession.getState().info).toEqual({ usersEnabled: true, locked: true, user: null, perms: locked });
    lockSpy.mockRestore();
    infoSpy.mockRestore();
  });
});
