import { describe, expect, it, vi } from 'vitest';
import { api, createShellApi, errorText, installBackend, isNotAvailable } from './api';
import { COMMAND_KEYS, methodName, NOT_BUILT } from './commands';
import { createMockApi } from './mock';
import { normalizeRefusal } from './shell';

function recorder() {
  const calls: { cmd: string; payload: unknown; headers?: Record<string, string> }[] = [];
  const call = vi.fn(async (cmd: string, payload: object | Uint8Array = {}, headers?: Record<string, string>) => {
    calls.push({ cmd, payload, headers });
    return null;
  });
  return { api: createShellApi(call as never, async () => {}), calls };
}

describe('command facade', () => {
  it('has one method per command the core knows, named in camel case, and the opener, and nothing else', () => {
    const { api } = recorder();
    const expected = [...Object.keys(COMMAND_KEYS).map(methodName), 'openWhatsApp'].sort();
    expect(Object.keys(api).sort()).toEqual(expected);
    expect(new Set(expected).size).toBe(expected.length);
    for (const name of expected) expect(typeof (api as never)[name]).toBe('function');
    expect(methodName('shop_info')).toBe('shop');
    expect(methodName('pay_supplier')).toBe('paySupplier');
  });

  it('knows no arguments of a command this build has no body for', () => {
    const keys: Record<string, readonly string[]> = COMMAND_KEYS;
    expect(NOT_BUILT.filter((cmd) => !(cmd in keys) || keys[cmd].length > 0)).toEqual([]);
  });

  it('passes parameters on as named arguments in order, and an empty object without any', async () => {
    const { api, calls } = recorder();
    await api.quickItems('fav', '', 60, 20);
    await api.shop();
    await (api.auditLog as (limit: number) => Promise<unknown>)(20);
    expect(calls).toEqual([
      { cmd: 'quick_items', payload: { tab: 'fav', category: '', offset: 60, limit: 20 }, headers: undefined },
      { cmd: 'shop_info', payload: {}, headers: undefined },
      { cmd: 'audit_log', payload: { limit: 20, offset: undefined }, headers: undefined },
    ]);
  });

  it('fills the defaults of the special methods', async () => {
    const { api, calls } = recorder();
    const row = {
      row: 2, name: 'x', variant: '', category: '', barcode: '', unit: 'Pcs', pricePaise: 100, mrpPaise: 0,
      purchasePricePaise: 0, gstRate: null, hsn: '', stock: null, sku: '',
    };
    await api.searchProducts('tea');
    await api.importProducts([row]);
    await api.saveImportSample();
    await api.saveImportSample(null);
    await api.redeemPoints(1, 50);
    await api.loyaltyOtpSend(1, 50, null);
    await api.redeemPointsOtp(1, 50, null, 'c1', '1234');
    await api.couponCheck('DIWALI', 4, 10000);
    await api.loyaltySetMember(7, {});
    await api.loyaltySetMember(7, { status: 'in', tierId: 2 });
    expect(calls.map((c) => [c.cmd, c.payload])).toEqual([
      ['search_products', { query: 'tea', limit: 8 }],
      ['import_products', { rows: [row], updateExisting: true }],
      ['save_import_sample', { sizes: false }],
      ['save_import_sample', { sizes: false }],
      ['redeem_points', { customerId: 1, points: 50, billPaise: null }],
      ['loyalty_otp_send', { customerId: 1, points: 50, billPaise: null }],
      ['redeem_points_otp', { customerId: 1, points: 50, billPaise: null, challengeId: 'c1', code: '1234' }],
      ['coupon_check', { code: 'DIWALI', customerId: 4, subtotalPaise: 10000, billId: null }],
      ['loyalty_set_member', { customerId: 7, status: null, birthday: null, tierId: null }],
      ['loyalty_set_member', { customerId: 7, status: 'in', birthday: null, tierId: 2 }],
    ]);
  });

  it('sends sheets and pictures as raw bodies with their headers', async () => {
    const { api, calls } = recorder();
    await api.readSheet(new File([new Uint8Array([1, 2, 3])], "stock list (new)'s ₹.xlsx"));
    await api.printPicture(new Uint8Array(72 * 2), 72, true);
    await api.printPicture(new Uint8Array(8), 8, false);
    expect(calls[0].cmd).toBe('read_sheet');
    expect(Array.from(calls[0].payload as Uint8Array)).toEqual([1, 2, 3]);
    expect(calls[0].headers).toEqual({ 'file-name': "stock%20list%20(new)'s%20%E2%82%B9.xlsx" });
    expect(calls[1].headers).toEqual({ 'width-bytes': '72', drawer: '1' });
    expect((calls[1].payload as Uint8Array).length).toBe(144);
    expect(calls[2].headers).toEqual({ 'width-bytes': '8', drawer: '0' });
  });

  it('asks a command that this build does not have once, then answers its refusal itself', async () => {
    const call = vi.fn(async (cmd: string) => {
      if (cmd === 'wa_status') throw { code: 'invalid', message: 'not available in this version: wa_status' };
      throw { code: 'invalid', message: 'database is busy, try again' };
    });
    const facade = createShellApi(call as never, async () => {});
    for (let i = 0; i < 3; i++) {
      await expect(facade.waStatus()).rejects.toEqual({ code: 'invalid', message: 'not available in this version: wa_status' });
      await expect(facade.sessionInfo()).rejects.toMatchObject({ message: 'database is busy, try again' });
    }
    expect(call.mock.calls.map((c) => c[0])).toEqual(['wa_status', 'session_info', 'session_info', 'session_info']);
  });

  it('outside the shell refuses every method until a backend is installed; what it lacks is not available', async () => {
    await expect(api.sessionInfo()).rejects.toMatchObject({ message: 'the desktop shell is not available' });
    installBackend(createMockApi());
    await expect(api.sessionInfo()).resolves.toMatchObject({ usersEnabled: false, locked: false });
    const lacking = Object.keys(COMMAND_KEYS).filter((cmd) => !(methodName(cmd) in createMockApi()));
    expect(lacking).toContain('account_status');
    for (const cmd of lacking) {
      const failure = await (api as unknown as Record<string, () => Promise<unknown>>)[methodName(cmd)]().catch((e: unknown) => e);
      expect([cmd, isNotAvailable(failure)]).toEqual([cmd, true]);
    }
  });
});

describe('errorText', () => {
  it.each([
    [{ code: 'invalid', message: 'not allowed for you: reports. Ask the owner' }, 'not allowed for you: reports. Ask the owner'],
    ['command not allowed', 'command not allowed'],
    [new Error('boom'), 'boom'],
    [{ message: 42 }, '42'],
    [null, 'null'],
  ])('of %j is %s', (failure, text) => expect(errorText(failure)).toBe(text));

  it('turns a refusal sent as the JSON text of an error object into that object', () => {
    expect(normalizeRefusal('{"code":"db","message":"database: disk full"}')).toEqual({ code: 'db', message: 'database: disk full' });
    expect(normalizeRefusal('{not json')).toBe('{not json');
    expect(normalizeRefusal('plain refusal')).toBe('plain refusal');
  });
});
