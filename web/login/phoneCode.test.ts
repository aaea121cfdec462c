// @vitest-environment jsdom
// The phone-code frame's message protocol, driven with fake timers.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cloud } from '../core/cloud';
import { checkNewNumber, resetPhoneFrame, sendPhoneCode } from './phoneCode';

const frame = () => document.querySelector('iframe');
const fromFrame = (data: unknown) =>
  window.dispatchEvent(new MessageEvent('message', { data, source: frame()!.contentWindow }));

let posted: { type: string; id: string; phone: string }[];

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  resetPhoneFrame();
  posted = [];
  vi.spyOn(cloud, 'phoneCodePage').mockReturnValue({ src: 'about:blank', origin: window.location.origin });
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function capturePosts() {
  vi.spyOn(frame()!.contentWindow!, 'postMessage').mockImplementation((m: unknown) => {
    posted.push(m as (typeof posted)[number]);
  });
}

describe('sendPhoneCode', () => {
  it('asks the page, ignores other requests, and hides the frame again', async () => {
    const sending = sendPhoneCode('+919876543210', 'recaptcha-box');
    await vi.advanceTimersByTimeAsync(0);
    expect(frame()!.style.visibility).toBe('hidden');
    capturePosts();
    fromFrame({ type: 'tv-otp-ready' });
    await vi.advanceTimersByTimeAsync(0);
    expect(frame()!.style.visibility).toBe('visible');
    expect(posted).toEqual([{ type: 'tv-send-code', id: expect.stringMatching(/^[a-z0-9]+$/), phone: '+919876543210' }]);
    fromFrame({ type: 'tv-code-sent', id: 'another', verificationId: 'nope' });
    fromFrame({ type: 'tv-code-sent', id: posted[0].id, verificationId: 'v-1' });
    const c = await sending;
    expect(c.verificationId).toBe('v-1');
    expect(frame()!.style.visibility).toBe('hidden');

    // A second request reuses the ready frame at once.
    const again = sendPhoneCode('+919876543210', 'recaptcha-box');
    await vi.advanceTimersByTimeAsync(0);
    expect(posted).toHaveLength(2);
    fromFrame({ type: 'tv-code-failed', id: posted[1].id, code: 'auth/too-many-requests' });
    await expect(again).rejects.toMatchObject({ code: 'auth/too-many-requests' });
    expect(frame()!.style.visibility).toBe('hidden');
    expect(document.querySelectorAll('iframe')).toHaveLength(1);
  });

  it('times out after 120 seconds without its own answer', async () => {
    const sending = sendPhoneCode('+919876543210', 'recaptcha-box');
    await vi.advanceTimersByTimeAsync(0);
    capturePosts();
    fromFrame({ type: 'tv-otp-ready' });
    await vi.advanceTimersByTimeAsync(0);
    const outcome = sending.catch((e: unknown) => e);
    fromFrame({ type: 'tv-code-sent', id: 'someone-else', verificationId: 'x' });
    await vi.advanceTimersByTimeAsync(120_000);
    expect(await outcome).toMatchObject({ code: 'auth/timeout' });
  });

  it('falls back to the cloud sign-in when the page is not ready within 10 seconds', async () => {
    const fallback = vi.spyOn(cloud, 'phoneSignIn').mockResolvedValue({ verificationId: 'fb', confirm: vi.fn() });
    const sending = sendPhoneCode('+919876543210', 'recaptcha-box');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(frame()).toBeNull();
    expect((await sending).verificationId).toBe('fb');
    expect(fallback).toHaveBeenCalledWith('+919876543210', 'recaptcha-box');
  });
});

describe('checkNewNumber', () => {
  it('tells taken, staff and new numbers apart', async () => {
    vi.useRealTimers();
    await cloud.mergeDoc('users/u1', { uid: 'u1', phone: '+919876543210' });
    await cloud.mergeDoc('staff_index/919876543210', { status: 'active' });
    await cloud.mergeDoc('staff_index/919000000001', { status: 'invited' });
    await cloud.mergeDoc('staff_index/919000000002', { status: 'removed' });
    const getDoc = vi.spyOn(cloud, 'getDoc');
    expect(await checkNewNumber('+919876543210')).toBe('taken');
    expect(getDoc).not.toHaveBeenCalled();
    expect(await checkNewNumber('+919000000001')).toBe('staff');
    expect(await checkNewNumber('+919000000002')).toBe('new');
    expect(await checkNewNumber('+919000000003')).toBe('new');
  });
});
