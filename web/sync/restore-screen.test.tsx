import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAuth } from '../core/auth';
import { useLang } from '../core/i18n';
import '../core/groups';
import { syncEn } from './dict';
import type { RestoreStep } from './restore';

let steps: [RestoreStep, number][] = [];
vi.mock('./restore', async (real) => ({
  ...(await real<typeof import('./restore')>()),
  // Reports the steps given, then stays on the last, so the screen can be read.
  restoreFromCloud: (_uid: string, progress: (step: RestoreStep, n: number) => void) => {
    for (const [step, n] of steps) progress(step, n);
    return new Promise<void>(() => {});
  },
}));
const { RestoreScreen } = await import('./RestoreScreen');

beforeEach(() => {
  useLang.setState({ lang: 'en', langChosen: true });
  useAuth.setState({ uid: 'u1' });
});
afterEach(cleanup);

describe('the restore screen', () => {
  it('tells a new account with nothing in the cloud that its shop starts fresh, with no counts of 0', async () => {
    steps = [['owner', 0], ['items', 0], ['customers', 0]];
    render(<RestoreScreen />);
    await screen.findByRole('heading', { name: syncEn.restoreNewTitle });
    expect(screen.queryByText(syncEn.restoreText)).toBeNull();
    expect(screen.queryByText('0')).toBeNull();
  });

  it('tells a shop coming back what it brings', async () => {
    steps = [['owner', 1], ['items', 0], ['items', 120], ['customers', 0]];
    render(<RestoreScreen />);
    await screen.findByRole('heading', { name: syncEn.restoreTitle });
    expect(screen.getByText('120')).toBeTruthy();
  });
});
