// The counter: the first screen of the layout, where bills are made.
import { ShoppingCart } from 'lucide-react';
import { lazyView, registerGroup } from '../core/registry';
import { billingEn, billingHi } from './dict';

registerGroup({
  id: 'billing',
  texts: { en: billingEn, hi: billingHi },
  screens: [{
    key: 'billing', label: 'navBilling', icon: ShoppingCart, order: 10, shown: () => true,
    view: lazyView(() => import('./BillingScreen'), 'BillingScreen'),
  }],
});
