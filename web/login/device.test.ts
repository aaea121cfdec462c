// @vitest-environment jsdom
// The device watch with a scripted core and clock, and the devices list.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cloud, CloudTime } from '../core/cloud';
import { shownDevices } from './DevicesDialog';
import { notAvailable } from '../core/api';
import type { PushRunResult } from '../sync/push';
import { deviceEntry, FLUSH_WAIT_MS, HEARTBEAT_MS, startDeviceWatch, TICK_MS, type WatchDeps } from './device';

let clock: number;
let online: boolean;
let calls: string[];
let pending: number;

function deps(over: Partial<WatchDeps> = {}): WatchDeps {
  return {
    core: {
      accountStatus: async () => {
        calls.push('account_status');
        return { uid: 'owner', phone: '', deviceCode: '', deviceStatus: 'active', installId: 'pc1' };
      },
      deviceInfo: async () => {
        calls.push('device_info');
        return { model: 'COUNTER-1', osVersion: 'linux x86_64', appVersion: '0.1.5' };
      },
      syncStatus: async () => {
        calls.push('sync_status');
        return { blocked: '', waiting: [], total: pending };
      },
      deviceRemoved: async () => {
        calls.push('device_removed');
        return { uid: '', phone: '', deviceCode: '', deviceStatus: 'removed', installId: 'pc1' };
      },
      removeDevice: async () => {
        calls.push('remove_device');
        return null;
      },
    },
    pushAll: async (): Promise<PushRunResult> => ({ sent: 0, refused: 0, held: 0, waiting: '' }),
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
    now: () => clock,
    online: () => online,
    ...over,
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  clock = 1_000_000;
  online = true;
  calls = [];
  pending = 0;
});

afterEach(() => vi.useRealTimers());

const doc = () => cloud.getDoc('users/owner/devices/pc1');

describe('startDeviceWatch', () => {
  it('writes the heartbeat at once, then not again within the hour', async () => {
    const stop = startDeviceWatch('owner', () => {}, deps());
    await vi.advanceTimersByTimeAsync(0);
    const first = await doc();
    expect(first).toMatchObject({ installId: 'pc1', platform: 'windows', formFactor: 'desktop', model: 'COUNTER-1', appVersionName: '0.1.5' });
    expect(first!.lastSeen).toBeInstanceOf(CloudTime);
    clock += HEARTBEAT_MS - 1;
    await vi.advanceTimersByTimeAsync(10 * TICK_MS);
    expect(calls.filter((c) => c === 'device_info')).toHaveLength(1);
    clock += 1;
    await vi.advanceTimersByTimeAsync(TICK_MS);
    expect(calls.filter((c) => c === 'device_info')).toHaveLength(2);
    stop();
  });

  it('does nothing while offline and ticks when the view comes back online', async () => {
    online = false;
    const stop = startDeviceWatch('owner', () => {}, deps());
    await vi.advanceTimersByTimeAsync(3 * TICK_MS);
    expect(calls).toEqual([]);
    online = true;
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(['account_status', 'device_info']);
    stop();
  });

  it('a removal flushes the uploads, records it and tells the store, even when uploads never finish', async () => {
    pending = 3;
    const removed = vi.fn();
    const pushAll = vi.fn(async (): Promise<PushRunResult> => ({ sent: 0, refused: 0, held: 0, waiting: '' }));
    const stop = startDeviceWatch('owner', removed, deps({ pushAll }));
    await vi.advanceTimersByTimeAsync(0);
    await cloud.mergeDoc('users/owner/devices/pc1', { status: 'removed' });
    await vi.advanceTimersByTimeAsync(4 * FLUSH_WAIT_MS);
    expect(removed).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(FLUSH_WAIT_MS);
    expect(pushAll).toHaveBeenCalledTimes(5);
    expect(calls.filter((c) => c === 'device_removed')).toHaveLength(1);
    expect(removed).toHaveBeenCalledTimes(1);
    stop();
  });

  it('a core without the upload records the removal at once, uploading nothing', async () => {
    const pushAllWithoutCore = async (): Promise<PushRunResult> => {
      throw notAvailable('push_prepare');
    };
    pending = 3;
    const removed = vi.fn();
    const stop = startDeviceWatch('owner', removed, deps({ pushAll: pushAllWithoutCore }));
    await vi.advanceTimersByTimeAsync(0);
    await cloud.mergeDoc('users/owner/devices/pc1', { status: 'removed' });
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.filter((c) => c === 'sync_status')).toEqual([]);
    expect(calls.filter((c) => c === 'device_removed')).toHaveLength(1);
    expect(removed).toHaveBeenCalledTimes(1);
    stop();
  });
});

describe('the devices list', () => {
  it('reads missing keys as empty and keeps this PC and active devices with a code', () => {
    const e = deviceEntry({ id: 'x', data: { deviceCode: 5, status: 'active', staffUid: 's1' } });
    expect(e).toEqual({ installId: 'x', deviceCode: '', platform: '', model: '', status: 'active', lastSeen: 0, staff: true });
    const list = [
      { ...e, installId: 'pc1', deviceCode: '', status: '' },
      { ...e, installId: 'phone-removed', deviceCode: 'P2', status: 'removed' },
      { ...e, installId: 'phone', deviceCode: 'P3', status: 'active' },
      { ...e, installId: 'nocode', deviceCode: '', status: 'active' },
    ];
    expect(shownDevices(list, 'pc1').map((d) => d.installId)).toEqual(['pc1', 'phone']);
  });
});
