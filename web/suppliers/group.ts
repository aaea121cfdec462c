// The suppliers: who the shop buys from, their bills, payments and reports.
// The core lists them for a user with the inventory right.
import { Truck } from 'lucide-react';
import { lazyView, registerGroup } from '../core/registry';
import { suppliersEn, suppliersHi } from './dict';

registerGroup({
  id: 'suppliers',
  texts: { en: suppliersEn, hi: suppliersHi },
  screens: [{
    key: 'suppliers', label: 'navSuppliers', icon: Truck, order: 50, shown: (p) => p.inventory,
    view: lazyView(() => import('./views'), 'SuppliersScreen'),
  }],
});
