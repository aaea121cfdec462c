// Sample bills for the tests and the page checks.
import type { SavedBill, Shop } from './records';

export const sampleShop: Shop = {
  name: 'Sharma Kirana Store', address: '12 Main Bazaar, Karol Bagh, New Delhi', phone: '9876543210',
  gstin: '07AAACS1234F1ZU', upiId: 'sharma@upi', gstExclusive: false,
};

export function bill(over: Partial<SavedBill> = {}, extra: Partial<SavedBill['extra']> = {}): SavedBill {
  return {
    id: 7, cloudId: '', label: 'M1-42', timestamp: Date.UTC(2026, 11, 14, 9, 26), customer: null, kind: 'sale', salesman: '',
    lines: [
      { productId: 1, name: 'Basmati Rice', variant: '5 kg', pricePaise: 54000, qty: 1, discount: 0, discountType: 'FIXED', totalPaise: 54000 },
      { productId: 2, name: 'Toor Dal', variant: '', pricePaise: 16000, qty: 2, discount: 0, discountType: 'FIXED', totalPaise: 32000 },
    ],
    subtotalPaise: 86000, discountPaise: 0, taxPaise: 0, roundOffPaise: 0, totalPaise: 86000, paymentMode: 'CASH',
    cashGivenPaise: 100000, creditNote: '', creditPaise: 0,
    ...over,
    extra: {
      paidNowPaise: 0, prevDueBeforePaise: 0, prevDuePaidPaise: 0, buyerName: '', buyerGstin: '', backDated: false, madeBy: '',
      deleted: false, lineMrps: [], couponCode: '', couponDiscountPaise: 0, pointsEarned: 0, pointsBalance: null, ...extra,
    },
  };
}

export const hindiBill = (): SavedBill =>
  bill({
    customer: { id: 3, name: 'रमेश कुमार', phone: '9812345678', udhaarPaise: 0 },
    lines: [
      { productId: 1, name: 'बासमती चावल', variant: '5 किलो', pricePaise: 54000, qty: 1, discount: 0, discountType: 'FIXED', totalPaise: 54000 },
      { productId: 2, name: 'अरहर दाल', variant: '', pricePaise: 16000, qty: 2, discount: 0, discountType: 'FIXED', totalPaise: 32000 },
    ],
  });
