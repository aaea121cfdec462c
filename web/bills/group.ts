// The saved bills: looking back over a period, reprinting, changing and
// deleting a bill.
import { Receipt } from 'lucide-react';
import { lazyView, registerGroup } from '../core/registry';
import { billsEn, billsHi } from './dict';

registerGroup({
  id: 'bills',
  texts: { en: billsEn, hi: billsHi },
  screens: [{
    key: 'bills', label: 'navBills', icon: Receipt, order: 60, shown: () => true,
    view: lazyView(() => import('./views'), 'BillsScreen'),
  }],
});
