import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from './api';
import './groups';
import type { WaSettings } from './contract';
import type { ShopProfile } from './records';
import { useRunnerSchedule } from './runner';
import { useShop } from './shop';

// Inside the shell, as the header runs there.
vi.mock('./api', async (load) => ({ ...(await load<typeof import('./api')>()), inShell: true }));

function Host() {
  useRunnerSchedule();
  return null;
}

let reads: number;
beforeEach(() => {
  vi.useFakeTimers();
  reads = 0;
  installBackend({
    waSettings: async () => {
      reads += 1;
      return { mode: 'off' } as WaSettings;
    },
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const shop = (name: string) => ({ name }) as ShopProfile;
const after = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe('the runner schedule', () => {
  it('runs 20 s after it is shown with a named shop, then every 30 minutes, and stops when it goes away', async () => {
    useShop.setState({ shop: shop('Kirana') });
    const view = render(<Host />);
    await after(19_999);
    expect(reads).toBe(0);
    await after(1);
    // One cycle reads the settings once for each job.
    expect(reads).toBe(2);
    await after(1_800_000);
    expect(reads).toBe(4);
    view.unmount();
    await after(1_800_000);
    expect(reads).toBe(4);
  });

  it('waits for a shop with a name, and starts the 20 s afresh when the shop is read again', async () => {
    useShop.setState({ shop: shop('') });
    render(<Host />);
    await after(60_000);
    expect(reads).toBe(0);
    act(() => useShop.setState({ shop: shop('Kirana') }));
    await after(15_000);
    act(() => useShop.setState({ shop: shop('Kirana') }));
    await after(15_000);
    expect(reads).toBe(0);
    await after(5_000);
    expect(reads).toBe(2);
  });
});
