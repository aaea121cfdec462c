import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The button is there only inside the desktop app.
vi.mock('../core/shell', async (original) => ({ ...(await original<typeof import('../core/shell')>()), inShell: true }));

const { installBackend } = await import('../core/api');
const { useAuth } = await import('../core/auth');
const { cloud } = await import('../core/cloud');
const { useLang } = await import('../core/i18n');
const { OWNER_PERMS } = await import('../core/perms');
const { useToasts } = await import('../core/problems');
const { useSession } = await import('../core/session');
await import('../core/groups');
const { SuppliersScreen } = await import('./SuppliersScreen');

beforeEach(() => {
  localStorage.clear();
  useLang.setState({ lang: 'en', langChosen: true });
  useSession.setState({ info: { usersEnabled: false, locked: false, user: null, perms: OWNER_PERMS } } as never);
  useToasts.setState({ toasts: [] } as never);
});
afterEach(cleanup);

describe('suppliers from the phone', () => {
  it('hands the three supplier collections over, counts what went, and lists the suppliers again', async () => {
    const kinds: string[] = [];
    let lists = 0;
    installBackend({
      listSuppliers: async () => (lists++, []),
      restoreApply: async (kind: string, docs: unknown[]) => {
        kinds.push(kind);
        if (kind === 'purchases') throw { code: 'db', message: 'database: busy' };
        return { saved: docs.length, skipped: 0, newestSyncedAt: 0 };
      },
    });
    useAuth.setState({ uid: 'u1' });
    await cloud.writeBatch(['suppliers/s1', 'suppliers/s2', 'purchases/p1', 'supplier_payments/y1'].map((p) => ({
      kind: 'set' as const, path: `users/u1/${p}`, data: { name: p },
    })));
    render(<SuppliersScreen />);
    const done = { timeout: 5000 };
    // The screen's first list comes a moment after it opens; a reload asked
    // before that takes its place.
    await vi.waitFor(() => expect(lists).toBe(1), done);
    fireEvent.click(await screen.findByRole('button', { name: 'Get suppliers from the phone' }));
    await vi.waitFor(() => expect(useToasts.getState().toasts.map((t) => t.text)).toEqual(['3 supplier records brought from the phone']), done);
    expect(kinds).toEqual(['suppliers', 'purchases', 'supplier_payments']);
    await vi.waitFor(() => expect(lists).toBe(2), done);
  });
});
