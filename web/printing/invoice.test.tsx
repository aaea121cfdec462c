import { render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import cases from '../../tests/data/cart-cases.json';
import { bill, sampleShop } from './fixtures';
import { amountInWords, invoiceLines, invoiceStamp, numberInWords, storedDesign, storeDesign, taxSummary } from './invoice';
import { InvoiceSheet, type InvoiceLook } from './InvoiceSheet';
import type { GstInvoice } from './records';

describe('amount in words', () => {
  it.each([
    [123456789, 'Rupees Twelve Lakh Thirty Four Thousand Five Hundred Sixty Seven and Eighty Nine Paise Only'],
    [100, 'Rupees One Only'],
    [0, 'Rupees Zero Only'],
    [-250050, 'Rupees Two Thousand Five Hundred and Fifty Paise Only'],
    [1999.6, 'Rupees Twenty Only'],
    [11_000_000_00, 'Rupees One Crore Ten Lakh Only'],
  ])('%s paise', (paise, words) => {
    expect(amountInWords(paise)).toBe(words);
  });

  it('spells a crore count above 999 with the whole rule', () => {
    expect(numberInWords(1_234_500_000_000)).toBe('One Lakh Twenty Three Thousand Four Hundred Fifty Crore');
    expect(numberInWords(90_010)).toBe('Ninety Thousand Ten');
  });
});

const inv = (over: Partial<GstInvoice> = {}, b = bill({ taxPaise: 4096 })): GstInvoice => ({
  bill: b, invoiceNo: 'GST/25-26/0007', gstType: 'REGULAR', shopGstin: '07AAACS1234F1ZU', buyerName: '', buyerGstin: '',
  lines: [{ rate: 5, hsn: '1006', taxablePaise: 51429, taxPaise: 2571 }, { rate: 5, hsn: '0713', taxablePaise: 30475, taxPaise: 1525 }],
  totals: { taxablePaise: 81904, cgstPaise: 2048, sgstPaise: 2048, igstPaise: 0 },
  duePaise: b.paymentMode === 'UDHAAR' ? b.totalPaise - b.extra.paidNowPaise : 0,
  ...over,
});
const look: InvoiceLook = { design: 'classic', paper: 'A4', stamp: true, mrp: true, buyerName: '', buyerGstin: '', logo: '', qrSvg: '' };

describe('invoice', () => {
  afterEach(() => localStorage.clear());

  it('splits an odd tax as CGST down and SGST up, and shows IGST for another state', () => {
    const one = inv({ lines: [{ rate: 12, hsn: '', taxablePaise: 1000, taxPaise: 101 }, { rate: 5, hsn: '', taxablePaise: 200, taxPaise: 10 }] });
    const same = taxSummary(one);
    expect(same.interState).toBe(false);
    expect(same.rows.map((r) => [r.rate, r.cgst, r.sgst])).toEqual([[5, 5, 5], [12, 50, 51]]);
    expect(taxSummary({ ...one, buyerGstin: '27AAACS1234F1ZS' }).interState).toBe(true);
    expect(taxSummary({ ...one, buyerGstin: 'AB12' }).interState).toBe(false);
  });

  const udhaar = bill({ paymentMode: 'UDHAAR' });
  it.each([
    ['paid', bill(), {}, 'PAID'],
    ['part paid', bill({ paymentMode: 'UDHAAR' }, { paidNowPaise: 100 }), {}, 'PART PAID'],
    ['due', udhaar, {}, 'DUE'],
    ['part paid into the khata later', udhaar, { duePaise: 30000 }, 'PART PAID'],
    ['settled later', udhaar, { duePaise: 0 }, 'PAID'],
    ['return', bill({ kind: 'return', totalPaise: -100 }), {}, undefined],
  ])('stamps a %s bill', (_n, b, over, text) => {
    expect(invoiceStamp(inv(over, b))?.text).toBe(text);
  });

  it('asks for the due left after later payments, not what the bill put on udhaar', () => {
    const { container } = render(<InvoiceSheet inv={inv({ duePaise: 8610000 }, bill({ paymentMode: 'UDHAAR', totalPaise: 23610000 }))}
      shop={sampleShop} look={look} />);
    expect(container.textContent).toContain('Balance due: ₹86,100.00');
  });

  it('shows no discount on an invoice of loose weights from the shared table', () => {
    const lines = cases.loose.map((c, i) => ({ productId: i + 1, name: 'Apples', variant: '', pricePaise: c.pricePaise, qty: c.qty, discount: 0, discountType: 'FIXED', totalPaise: c.totalPaise }));
    const sum = lines.reduce((s, l) => s + l.totalPaise, 0);
    const v = inv({ gstType: '', lines: [] }, bill({ lines, subtotalPaise: sum, discountPaise: 0, taxPaise: 0, totalPaise: sum, roundOffPaise: 0 }));
    expect(invoiceLines(v).filter((r) => r.discountPaise !== 0)).toEqual([]);
  });

  it('prints a composition bill without GST columns, summary or GST row', () => {
    const { container } = render(<InvoiceSheet inv={inv({ gstType: 'COMPOSITION' })} shop={sampleShop} look={look} />);
    const text = container.textContent!;
    expect(text).toContain('BILL OF SUPPLY');
    expect(text).toContain('Composition taxable person, not eligible to collect tax on supplies');
    const heads = [...container.querySelectorAll('.items th')].map((t) => t.textContent);
    expect(heads).toEqual(['#', 'Item', 'Qty', 'Rate', 'Amount']);
    expect(text).not.toContain('CGST');
    expect(text).not.toContain('GST included');
  });

  it('prints a regular bill with its GST columns, state, words and totals', () => {
    const { container } = render(
      <InvoiceSheet inv={inv({}, bill({ taxPaise: 4096 }, { lineMrps: [60000, 0] }))} shop={sampleShop} look={{ ...look, buyerGstin: '27AAACS1234F1ZS' }} />,
    );
    const text = container.textContent!;
    expect(text).toContain('TAX INVOICE');
    expect([...container.querySelectorAll('.items th')].map((t) => t.textContent)).toEqual(
      ['#', 'Item', 'HSN', 'MRP', 'Qty', 'Rate', 'Taxable', 'GST', 'Amount']);
    expect(text).toContain('Delhi (07)');
    expect(text).toContain('Place of supply: Maharashtra');
    expect(text).toContain('IGST');
    expect(text).toContain('Rupees Eight Hundred Sixty Only');
    expect(text).toContain('GST included');
    expect(container.querySelector('.stamp')?.textContent).toBe('PAID');
    expect(text).toContain('Cash customer');
  });

  // Rate 20 x Qty 5 with 2.00 off each, and 30.00 off the whole bill, at 5 % GST.
  const discounted = (gstAdded: boolean) => {
    const b = bill({
      lines: [
        { productId: 1, name: 'Ghee', variant: '', pricePaise: 2000, qty: 5, discount: 200, discountType: 'FIXED', totalPaise: 9000 },
        { productId: 2, name: 'Rice', variant: '', pricePaise: 54000, qty: 1, discount: 0, discountType: 'FIXED', totalPaise: 54000 },
      ],
      subtotalPaise: 63000, discountPaise: 3000, taxPaise: gstAdded ? 3000 : 2857, totalPaise: gstAdded ? 63000 : 60000,
    });
    const lines = gstAdded
      ? [{ rate: 5, hsn: '0405', taxablePaise: 8571, taxPaise: 429 }, { rate: 5, hsn: '1006', taxablePaise: 51429, taxPaise: 2571 }]
      : [{ rate: 5, hsn: '0405', taxablePaise: 8163, taxPaise: 408 }, { rate: 5, hsn: '1006', taxablePaise: 48980, taxPaise: 2449 }];
    return inv({ lines }, b);
  };

  it.each([['GST in the prices', false], ['GST added on top', true]])('makes every line add up with %s', (_n, gstAdded) => {
    const v = discounted(gstAdded);
    const rows = invoiceLines(v);
    for (const r of rows) {
      expect(r.grossPaise - r.discountPaise).toBe(gstAdded ? r.taxablePaise : r.amountPaise);
      expect(r.taxablePaise + r.taxPaise).toBe(r.amountPaise);
    }
    expect(rows[0].grossPaise).toBe(10000);
    expect(rows.reduce((s, r) => s + r.amountPaise, 0) + v.bill.roundOffPaise).toBe(v.bill.totalPaise);

    const { container } = render(<InvoiceSheet inv={v} shop={{ ...sampleShop, gstExclusive: gstAdded }} look={look} />);
    expect([...container.querySelectorAll('.items th')].map((t) => t.textContent)).toEqual(
      ['#', 'Item', 'HSN', 'Qty', 'Rate', 'Discount', 'Taxable', 'GST', 'Amount']);
    const cells = [...container.querySelectorAll('.items tbody tr')[0].children].map((c) => c.textContent);
    expect(cells).toEqual(gstAdded
      ? ['1', 'Ghee', '0405', '5', '20.00', '-14.29', '85.71', '4.295%', '90.00']
      : ['1', 'Ghee', '0405', '5', '20.00', '-14.29', '81.63', '4.085%', '85.71']);
    const text = container.textContent!;
    expect(text).toContain('Subtotal640.00');
    expect(text).toContain('Discount-40.00');
    expect(text).toContain(gstAdded ? 'GST added30.00' : 'GST included28.57');
  });

  it('shows a line discount without GST columns too, the amount after it', () => {
    const v = { ...discounted(false), gstType: 'COMPOSITION' };
    const { container } = render(<InvoiceSheet inv={v} shop={sampleShop} look={look} />);
    expect([...container.querySelectorAll('.items th')].map((t) => t.textContent)).toEqual(
      ['#', 'Item', 'Qty', 'Rate', 'Discount', 'Amount']);
    const cells = [...container.querySelectorAll('.items tbody tr')[0].children].map((c) => c.textContent);
    expect(cells).toEqual(['1', 'Ghee', '5', '20.00', '-14.29', '85.71']);
  });

  it('offers the last design again; anything else gives classic', () => {
    expect(storedDesign()).toBe('classic');
    storeDesign('bold');
    expect(storedDesign()).toBe('bold');
    localStorage.setItem('invoice.design', 'fancy');
    expect(storedDesign()).toBe('classic');
  });
});
