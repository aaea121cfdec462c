// The update store, as far as the frame uses it: the channel, the update
// found, and the check schedule that only runs inside the desktop shell.
import { create } from 'zustand';
import { inShell } from './shell';

interface UpdateState {
  channel: 'stable' | 'pilot';
  ready: { version: string } | null;
  start: () => () => void;
}

export const useUpdate = create<UpdateState>(() => ({
  channel: 'stable',
  ready: null,
  start: () => {
    if (!inShell) return () => {};
    // Checking, downloading and installing come with the updater.
    return () => {};
  },
}));
