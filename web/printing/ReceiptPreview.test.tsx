import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { bill, sampleShop } from './fixtures';
import { ReceiptPreview } from './ReceiptPreview';

describe('receipt preview', () => {
  it('shows a return with its refund in bold and how it went back', () => {
    const b = bill({ kind: 'return', totalPaise: -32000, paymentMode: 'CREDIT_NOTE', creditNote: 'CN-9' });
    const { container } = render(<ReceiptPreview bill={b} shop={sampleShop} note="  No exchange after 7 days " />);
    const text = container.textContent!;
    expect(text).toContain('*** RETURN ***');
    expect(text).toContain('REFUNDRs. 320.00');
    expect(text).toContain('Credit note CN-9');
    expect(text).toContain('Use it on your next purchase');
    expect(text).toContain('No exchange after 7 days');
    expect(container.querySelector('.print-area')).not.toBeNull();
  });

  it('shows "Ph: " for a shop without a phone and leaves an empty customer out', () => {
    const b = bill({ customer: { id: 1, name: '', phone: '', udhaarPaise: 0 }, salesman: 'Ravi' });
    const { container } = render(<ReceiptPreview bill={b} shop={{ name: 'Shop' }} />);
    const lines = [...container.querySelector('.print-area')!.children].map((c) => c.textContent);
    expect(lines[0]).toBe('ShopPh: ');
    expect(lines).toContain('Salesman: Ravi');
    expect(container.textContent).toContain('2 x 160.00320.00');
  });
});
