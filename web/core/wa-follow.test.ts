// The header's WhatsApp status against a core whose answers and events come
// late or out of order.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { WaStatus } from './contract';

const shell = vi.hoisted(() => ({ listening: [] as { event: string; done: () => void; handler: () => void }[] }));

vi.mock('./shell', async (original) => ({
  ...(await original<typeof import('./shell')>()),
  inShell: true,
  // Each listen answers when the test says the event stream is open.
  listen: (event: string, handler: () => void) =>
    new Promise<() => void>((resolve) => {
      shell.listening.push({ event, handler, done: () => resolve(() => {}) });
    }),
}));

const { installBackend } = await import('./api');
const { followWaStatus, useWaStatus } = await import('./wa');

const linked = (paused: boolean) => ({ mode: 'linked', paused, pauseReason: paused ? 'Paused by the shop' : '' }) as WaStatus;
let answers: { resolve: (s: WaStatus) => void }[];

beforeEach(() => {
  shell.listening.length = 0;
  answers = [];
  useWaStatus.setState({ status: null, missing: false });
  installBackend({ waStatus: () => new Promise<WaStatus>((resolve) => answers.push({ resolve })) });
});

describe('following the WhatsApp status', () => {
  it('reads only once it listens, so a change between the two is not lost', async () => {
    const stop = followWaStatus();
    await Promise.resolve();
    // Listening is not yet in place: a read now could miss the change that comes before it is.
    expect(answers).toHaveLength(0);
    expect(shell.listening.map((l) => l.event).sort()).toEqual(['wa-link', 'wa-queue']);
    shell.listening.forEach((l) => l.done());
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    answers[0].resolve(linked(true));
    await vi.waitFor(() => expect(useWaStatus.getState().status?.pauseReason).toBe('Paused by the shop'));
    stop();
  });

  it('keeps the latest read when an older answer lands after it', async () => {
    const { refresh } = useWaStatus.getState();
    const before = refresh();
    const after = refresh();
    answers[1].resolve(linked(true));
    await after;
    answers[0].resolve(linked(false));
    await before;
    expect(useWaStatus.getState().status?.paused).toBe(true);
  });

  it('an event read again after the first shows the change', async () => {
    const stop = followWaStatus();
    await vi.waitFor(() => expect(shell.listening).toHaveLength(2));
    shell.listening.forEach((l) => l.done());
    await vi.waitFor(() => expect(answers).toHaveLength(1));
    answers[0].resolve(linked(false));
    shell.listening.find((l) => l.event === 'wa-queue')!.handler();
    await vi.waitFor(() => expect(answers).toHaveLength(2));
    answers[1].resolve(linked(true));
    await vi.waitFor(() => expect(useWaStatus.getState().status?.paused).toBe(true));
    stop();
  });
});
