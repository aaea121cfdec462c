import { beforeEach, describe, expect, it, vi } from 'vitest';
import { bill, hindiBill, sampleShop } from './fixtures';
import type { PrintSettings } from './records';

// jsdom has no canvas: the picture is stood in for, the decision is real.
vi.mock('./receipt', () => ({
  receiptBitmap: vi.fn(async (_b: unknown, _s: unknown, paperMm: number) => ({
    rows: new Uint8Array(4), widthBytes: paperMm >= 80 ? 72 : 48, height: 1,
  })),
  exchangeSlipBitmap: vi.fn(async () => ({ rows: new Uint8Array(2), widthBytes: 72, height: 1 })),
}));

const { printBill, printExchangeSlip, setBrowserPrint, usePrintApi } = await import('./print');
const { receiptBitmap } = await import('./receipt');

const base = { printer: 'TVS RP3160', paperMm: 80, mode: 'text', autoPrint: true, drawerOnCash: true } as PrintSettings;
let calls: string[];
let dialogs: number;

function fake(settings: PrintSettings | Error, logo = '', qr = '<svg/>') {
  usePrintApi({
    printSettings: vi.fn(async () => {
      if (settings instanceof Error) throw settings;
      return settings;
    }),
    printPicture: vi.fn(async (rows: Uint8Array, w: number, drawer: boolean) => {
      calls.push(`picture w=${w} drawer=${drawer} bytes=${rows.length}`);
      return null;
    }),
    printBillText: vi.fn(async (id: unknown, drawer: unknown) => {
      calls.push(`text ${id} drawer=${drawer}`);
      return null;
    }),
    shopLogo: vi.fn(async () => logo),
    upiQr: vi.fn(async (amount: unknown) => {
      calls.push(`qr ${amount}`);
      return qr;
    }),
    getBill: vi.fn(async (id: unknown) => {
      calls.push(`bill ${id}`);
      return bill({ cashGivenPaise: 0 }, { lineMrps: [60000, 16000] });
    }),
  } as never);
}

beforeEach(() => {
  calls = [];
  dialogs = 0;
  setBrowserPrint(() => {
    dialogs += 1;
  });
  vi.mocked(receiptBitmap).mockClear();
});

describe('printBill', () => {
  it.each([
    ['no printer', { ...base, printer: '  ' }],
    ['settings unreadable', new Error('database is busy')],
  ])('opens the browser print with %s and sends nothing', async (_n, s) => {
    fake(s as PrintSettings | Error);
    expect(await printBill(bill(), sampleShop, true)).toBe('dialog');
    expect(calls).toEqual([]);
    expect(dialogs).toBe(1);
  });

  it.each([
    [undefined, 1], [0, 1], [3, 3], [7, 3],
  ])('copies %s prints %s, the drawer only with the first', async (copies, n) => {
    fake({ ...base, copies } as PrintSettings);
    await printBill(bill(), sampleShop, true);
    expect(calls).toEqual(Array.from({ length: n }, (_, i) => `text 7 drawer=${i === 0}`));
  });

  it('opens no drawer unless asked and allowed', async () => {
    fake({ ...base, drawerOnCash: false });
    await printBill(bill(), sampleShop, true);
    fake(base);
    await printBill(bill(), sampleShop);
    expect(calls).toEqual(['text 7 drawer=false', 'text 7 drawer=false']);
  });

  it('sends a Hindi bill as one picture drawn once, 72 bytes wide on 80 mm paper', async () => {
    fake({ ...base, mode: 'auto', copies: 2, language: 'hi' });
    expect(await printBill(hindiBill(), sampleShop, true)).toBe('printed');
    expect(calls).toEqual(['picture w=72 drawer=true bytes=4', 'picture w=72 drawer=false bytes=4']);
    expect(receiptBitmap).toHaveBeenCalledTimes(1);
    expect(vi.mocked(receiptBitmap).mock.calls[0][3]).toMatchObject({ lang: 'hi' });
  });

  it.each([
    ['text mode with a stored logo', { ...base, showLogo: true }, 'data:image/png;base64,AAA', bill(), 'picture'],
    ['text mode, logo on but none stored', { ...base, showLogo: true }, '', bill(), 'text'],
    ['auto mode, all ASCII', { ...base, mode: 'auto', footerNote: 'No exchange ₹' }, '', bill(), 'text'],
    ['auto mode, one Devanagari name', { ...base, mode: 'auto' }, '', hindiBill(), 'picture'],
    ['auto mode, a Hindi note', { ...base, mode: 'auto', footerNote: 'धन्यवाद' }, '', bill(), 'picture'],
    ['text mode, Hindi words', { ...base, language: 'hi' }, '', bill(), 'picture'],
    ['picture mode', { ...base, mode: 'picture' }, '', bill(), 'picture'],
    ['MRP on, nothing under MRP', { ...base, showMrp: true }, '', bill({}, { lineMrps: [54000, 16000] }), 'text'],
    ['MRP on, a line under MRP', { ...base, showMrp: true }, '', bill({}, { lineMrps: [60000, 16000] }), 'picture'],
  ])('%s goes as %s', async (_n, s, logo, b, how) => {
    fake(s, logo);
    await printBill(b, sampleShop);
    expect(calls[0].split(' ')[0]).toBe(how);
  });

  it('takes the MRPs a save leaves out from the stored bill, and only when they are shown', async () => {
    fake({ ...base, showMrp: true });
    await printBill(bill(), sampleShop);
    expect(calls).toEqual(['bill 7', 'picture w=72 drawer=false bytes=4']);
    const drawn = vi.mocked(receiptBitmap).mock.calls[0][0] as ReturnType<typeof bill>;
    expect([drawn.extra.lineMrps, drawn.cashGivenPaise]).toEqual([[60000, 16000], 100000]);
    calls = [];
    fake(base);
    await printBill(bill(), sampleShop);
    await printBill(bill({}, { lineMrps: [54000, 16000] }), sampleShop);
    expect(calls).toEqual(['text 7 drawer=false', 'text 7 drawer=false']);
  });

  it('asks for a QR only for a udhaar bill with something due and a shop UPI id', async () => {
    const qr = { ...base, showQr: true };
    fake(qr);
    await printBill(bill(), sampleShop);
    await printBill(bill({ paymentMode: 'UDHAAR' }, { paidNowPaise: 86000 }), sampleShop);
    await printBill(bill({ paymentMode: 'UDHAAR' }), { ...sampleShop, upiId: '' });
    expect(calls).toEqual(['text 7 drawer=false', 'text 7 drawer=false', 'text 7 drawer=false']);
    calls = [];
    await printBill(bill({ paymentMode: 'UDHAAR', creditPaise: 6000 }, { paidNowPaise: 20000 }), sampleShop);
    expect(calls).toEqual(['qr 60000', 'picture w=72 drawer=false bytes=4']);
  });

  it('stops at the first failed copy and passes the error on', async () => {
    fake({ ...base, copies: 3 });
    let n = 0;
    usePrintApi({
      printSettings: async () => ({ ...base, copies: 3 }), shopLogo: async () => '', upiQr: async () => '',
      printPicture: async () => null,
      printBillText: async () => {
        n += 1;
        if (n === 2) throw { code: 'invalid', message: 'printer offline' };
        return null;
      },
    } as never);
    await expect(printBill(bill(), sampleShop)).rejects.toMatchObject({ message: 'printer offline' });
    expect(n).toBe(2);
  });
});

describe('printExchangeSlip', () => {
  it('prints one slip whatever the copies, never with the drawer', async () => {
    fake({ ...base, copies: 3 });
    expect(await printExchangeSlip(bill(), sampleShop)).toBe('printed');
    expect(calls).toEqual(['picture w=72 drawer=false bytes=2']);
    fake({ ...base, printer: '' });
    expect(await printExchangeSlip(bill(), sampleShop)).toBe('no-printer');
  });
});
