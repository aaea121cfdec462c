import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from './api';
import { isWaProblem, queueMany, sendOrQueueDetailed, useWaStatus, waChatLink, waOutcomeText, waQueuePhone } from './wa';
import { translate } from './i18n';
import type { NewMessageArgs, WaStatus } from './contract';

const calls: { cmd: string; args: unknown }[] = [];
const opened: string[] = [];
let statusAnswer: () => Partial<WaStatus>;
let enqueueAnswer: (messages: { phone: string }[]) => unknown;

beforeEach(() => {
  calls.length = 0;
  opened.length = 0;
  statusAnswer = () => ({ mode: 'linked', paused: false });
  enqueueAnswer = (messages) => messages.map((_, i) => ({ id: 50 + i, outcome: 'queued' }));
  useWaStatus.setState({ status: null, missing: false });
  installBackend({
    waStatus: vi.fn(async () => {
      calls.push({ cmd: 'wa_status', args: null });
      return statusAnswer() as WaStatus;
    }),
    waEnqueue: vi.fn(async (messages: NewMessageArgs[]) => {
      calls.push({ cmd: 'wa_enqueue', args: messages });
      return enqueueAnswer(messages as { phone: string }[]) as { id: number; outcome: string }[];
    }),
    openWhatsApp: async (url) => {
      opened.push(url);
    },
  });
});

const msg = (phone: string, more = {}) => ({ phone, kind: 'reminder', body: 'Pay ₹50 & smile', ...more });

describe('phone rules', () => {
  it.each([
    ['98765 43210', '919876543210', '919876543210'],
    ['+91 98765 43210', '919876543210', '919876543210'],
    ['5876543210', '915876543210', null],
    ['09876543210', null, null],
    ['98765', null, null],
    ['4917612345678', '4917612345678', '4917612345678'],
  ])('%s: chat %s, queue %s', (phone, chat, queue) => {
    const link = waChatLink(phone, 'a b&c');
    expect(link).toBe(chat && `https://wa.me/${chat}?text=a%20b%26c`);
    expect(waQueuePhone(phone)).toBe(queue);
  });
});

describe('send one', () => {
  it('opens the chat link while sending is off, with no call to the queue', async () => {
    useWaStatus.setState({ status: { mode: 'off', paused: false } as WaStatus });
    expect(await sendOrQueueDetailed(msg('98765 43210'))).toEqual({ result: 'opened', id: 0 });
    expect(opened).toEqual(['https://wa.me/919876543210?text=Pay%20%E2%82%B950%20%26%20smile']);
    expect(calls).toEqual([]);
  });

  it('opens the chat link when the status cannot be read at all', async () => {
    statusAnswer = () => {
      throw { code: 'invalid', message: 'not available in this version: wa_status' };
    };
    expect((await sendOrQueueDetailed(msg('9876543210'))).result).toBe('opened');
    expect(calls.map((c) => c.cmd)).toEqual(['wa_status']);
  });

  it('queues the queue form of the phone with every field given a value, and answers the outcome and id', async () => {
    useWaStatus.setState({ status: { mode: 'linked', paused: false } as WaStatus });
    const answer = await sendOrQueueDetailed(msg('98765-43210', { customerId: 7, image: () => { throw new Error('no canvas'); } }));
    expect(answer).toEqual({ result: 'queued', id: 50 });
    expect(calls[0]).toEqual({
      cmd: 'wa_enqueue',
      args: [{ phone: '919876543210', kind: 'reminder', body: 'Pay ₹50 & smile', customerId: 7, refId: null, templateParams: [], dedupeKey: '', image: '', urgent: false }],
    });
  });

  it('answers no_phone for a number the queue refuses, and invalid for an empty answer', async () => {
    useWaStatus.setState({ status: { mode: 'linked', paused: false } as WaStatus });
    expect((await sendOrQueueDetailed(msg('5876543210'))).result).toBe('no_phone');
    enqueueAnswer = () => [];
    expect(await sendOrQueueDetailed(msg('9876543210'))).toEqual({ result: 'invalid', id: 0 });
  });
});

describe('queue many', () => {
  it('counts each outcome and answers each message\'s own, in order; a message without a phone is not sent', async () => {
    enqueueAnswer = () => [{ id: 9, outcome: 'queued' }, { id: 0, outcome: 'opted_out' }];
    const answer = await queueMany([msg('9876543210'), msg(''), msg('9876543211')]);
    expect(answer).toMatchObject({ queued: 1, opted_out: 1, no_phone: 1, duplicate: 0, invalid: 0, opened: 0 });
    expect(answer.outcomes).toEqual(['queued', 'no_phone', 'opted_out']);
    expect((calls[0].args as unknown[]).length).toBe(2);
  });

  it('makes no queue call when no phone is usable, and still refreshes the status', async () => {
    const answer = await queueMany([msg('12')]);
    expect(answer.no_phone).toBe(1);
    expect(calls.map((c) => c.cmd)).toEqual(['wa_status']);
  });
});

describe('outcome notices', () => {
  it('gives no notice for "opened"; a duplicate is a problem, "queued" is not', () => {
    const t = (k: string) => translate('en', k);
    expect(waOutcomeText(t, 'opened')).toBeNull();
    expect(waOutcomeText(t, 'duplicate')).toBe('Already sent / waiting on WhatsApp');
    expect([isWaProblem('duplicate'), isWaProblem('queued'), isWaProblem('opened')]).toEqual([true, false, false]);
  });
});
