import { describe, expect, it } from 'vitest';
import type { QueuedMessage, WaStatus } from '../core/contract';
import { translate } from '../core/i18n';
import '../core/groups';
import { panelDigits, panelNumberOk, quietUntil, rowActions, rowWhen, trackLine } from './rules';

const t = (k: string, v?: Record<string, string | number>) => translate('en', k, v);
const NOW = Date.UTC(2026, 11, 16, 6, 0);
const msg = (over: Partial<QueuedMessage>): QueuedMessage => ({
  id: 1, channel: 'linked', phone: '919876543210', customerName: '', kind: 'bill', body: 'Hi', hasImage: false, status: 'queued',
  attempts: 0, lastError: '', notBefore: 0, createdAt: NOW - 60_000, sentAt: 0, urgent: false, ...over,
});
const status = (mode: string, link: string): WaStatus => ({
  mode, paused: false, pauseReason: '', link: { status: link, qrSvg: '', pairingCode: '', me: '', detail: '' },
  stats: { queued: 1, failed: 0, sentToday: 0, dailyLimit: 40, nextAt: 0 }, limitToday: 40,
});

describe('outbox row actions', () => {
  it.each([
    ['queued for later', msg({ notBefore: NOW + 3_600_000 }), ['now', 'cancel']],
    ['queued and due', msg({}), ['cancel']],
    ['failed', msg({ status: 'failed' }), ['retry']],
    ['skipped', msg({ status: 'skipped' }), ['retry']],
    ['cancelled without a picture', msg({ status: 'cancelled' }), ['retry']],
    ['cancelled with a picture', msg({ status: 'cancelled', hasImage: true }), []],
    ['a failed one-time code', msg({ status: 'failed', kind: 'otp' }), []],
    ['sent', msg({ status: 'sent', sentAt: NOW }), []],
  ])('%s', (_, m, want) => {
    expect(rowActions(m, NOW)).toEqual(want);
  });

  it('says when a later message goes, and when others were added', () => {
    expect(rowWhen(t, msg({ notBefore: NOW + 3_600_000 }), NOW)).toMatch(/^Goes after 16 Dec/);
    expect(rowWhen(t, msg({}), NOW)).toMatch(/^Added 16 Dec/);
  });
});

describe('the tracker line', () => {
  it('names the status word of a failure without an error text', () => {
    expect(trackLine(t, msg({ status: 'failed' }), null, NOW)).toMatchObject({ tone: 'danger', text: 'Not sent: failed' });
  });

  it('waits for the link before the clock, and offers Send now only with the link up', () => {
    const later = msg({ notBefore: NOW + 3_600_000 });
    expect(trackLine(t, later, status('linked', 'qr'), NOW)).toMatchObject({
      text: "Waiting: WhatsApp isn't connected (WhatsApp page → Link)", sendNow: false,
    });
    const up = trackLine(t, later, status('linked', 'connected'), NOW);
    expect(up?.text).toMatch(/^Waiting until 16 Dec/);
    expect(up?.sendNow).toBe(true);
    expect(trackLine(t, msg({}), status('cloud', ''), NOW)?.text).toBe('In the queue: goes in a moment');
  });

  it('shows nothing while no message is known', () => {
    expect(trackLine(t, null, null, NOW)).toBeNull();
  });
});

describe('the number panel', () => {
  it('keeps the last ten digits of a pasted number, and wants 6 to 9 first', () => {
    expect(panelDigits('+91 98765-43210')).toBe('9876543210');
    expect(panelNumberOk('9876543210')).toBe(true);
    expect(panelNumberOk('5876543210')).toBe(false);
    expect(panelNumberOk('98765')).toBe(false);
  });
});

describe('quietUntil', () => {
  const at = (d: number, h: number, m = 0) => new Date(2026, 11, d, h, m).getTime();
  it.each([
    ['late evening, over midnight', 21, 9, at(16, 22, 30), at(17, 9)],
    ['early morning, over midnight', 21, 9, at(17, 6, 5), at(17, 9)],
    ['the hour quiet ends', 21, 9, at(17, 9, 0), null],
    ['daytime', 21, 9, at(17, 14), null],
    ['within the same day', 13, 15, at(17, 14, 59), at(17, 15)],
    ['none set', 0, 0, at(17, 3), null],
  ])('%s', (_, quietFrom, quietTo, now, until) => expect(quietUntil({ quietFrom, quietTo }, now)).toBe(until));
});
