import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from '../core/api';
import { translate } from '../core/i18n';
import { useWaStatus } from '../core/wa';
import '../core/groups';
import { bill, sampleShop } from '../printing/fixtures';
import { autoSendBill, panelCustomer, sendBillOnWhatsApp } from './sendBill';

const t = (k: string, v?: Record<string, string | number>) => translate('en', k, v);
const shop = { ...sampleShop, setupDone: true, displayOnStart: false };
const withPhone = bill({ id: 9, customer: { id: 4, name: 'Meena', phone: '98765 43210', udhaarPaise: 0 } });
let mode = 'linked';
let autoBills = true;
let outcome: () => { id: number; outcome: string }[];
const enqueued: { dedupeKey?: string; body?: string; urgent?: boolean }[][] = [];
const opened: string[] = [];
const customers: string[] = [];

beforeEach(() => {
  mode = 'linked';
  autoBills = true;
  outcome = () => [{ id: 31, outcome: 'queued' }];
  enqueued.length = 0;
  opened.length = 0;
  customers.length = 0;
  useWaStatus.setState({ status: null, missing: false });
  installBackend({
    waStatus: vi.fn(async () => ({ mode }) as never),
    waSettings: async () => ({ mode, autoBills }) as never,
    waEnqueue: async (m) => {
      enqueued.push(m as never);
      return outcome();
    },
    openWhatsApp: async (url) => {
      opened.push(url);
    },
    searchCustomers: async () => [{ id: 5, name: 'Old', phone: '+91 98765 43210', udhaarPaise: 0 }],
    addCustomer: async (name, phone) => {
      customers.push(`${name} ${phone}`);
      return { id: 6, name, phone, udhaarPaise: 0 } as never;
    },
  });
});

describe('sendBillOnWhatsApp', () => {
  it('queues once with the total in the duplicate key, and a second send is a problem', async () => {
    expect(await sendBillOnWhatsApp(withPhone, shop, t)).toEqual({ text: t('waQueuedToast'), error: false, id: 31 });
    expect(enqueued[0][0]).toMatchObject({ dedupeKey: 'bill:9:86000', urgent: true });
    outcome = () => [{ id: 0, outcome: 'duplicate' }];
    expect(await sendBillOnWhatsApp(withPhone, shop, t)).toEqual({ text: 'Already sent / waiting on WhatsApp', error: true, id: 0 });
  });

  it('opens the chat with the bill as text when sending is off, and answers no notice', async () => {
    mode = 'off';
    expect(await sendBillOnWhatsApp(withPhone, shop, t)).toBeNull();
    expect(enqueued).toEqual([]);
    expect(opened[0]).toMatch(/^https:\/\/wa\.me\/919876543210\?text=/);
    expect(decodeURIComponent(opened[0])).toContain('Bill M1-42');
  });

  it('lets a refusal of the core reach the caller rather than calling it queued', async () => {
    outcome = () => {
      throw { code: 'invalid', message: 'the counter is locked' };
    };
    await expect(sendBillOnWhatsApp(withPhone, shop, t)).rejects.toMatchObject({ message: 'the counter is locked' });
  });
});

describe('the counter\'s automatic send', () => {
  it.each([
    ['automatic bills off', () => { autoBills = false; }],
    ['the stored mode off', () => useWaStatus.setState({ status: { mode: 'off' } as never })],
  ])('does nothing with %s', async (_, given) => {
    given();
    const shown: string[] = [];
    await autoSendBill(withPhone, shop, t, (x) => shown.push(x));
    expect(enqueued).toEqual([]);
    expect(shown).toEqual([]);
  });

  it('shows only problems: a changed bill with the same total is a duplicate', async () => {
    const shown: string[] = [];
    await autoSendBill(withPhone, shop, t, (x) => shown.push(x));
    outcome = () => [{ id: 0, outcome: 'duplicate' }];
    await autoSendBill(withPhone, shop, t, (x) => shown.push(x));
    expect(enqueued).toHaveLength(2);
    expect(shown).toEqual(['Already sent / waiting on WhatsApp']);
  });
});

describe('the customer of a typed number', () => {
  it('is found by its digits when sending is on, made up when off', async () => {
    expect((await panelCustomer('9876543210', '', 'linked', t)).id).toBe(5);
    expect(await panelCustomer('9876543210', ' ', 'off', t)).toEqual({ id: 0, name: 'Customer', phone: '9876543210', udhaarPaise: 0 });
    expect(customers).toEqual([]);
  });
});
