// The khata: customers, their udhaar books, statements and reminders. The
// core gives the book only to a user with the udhaar right.
import { Users } from 'lucide-react';
import { lazyView, registerGroup } from '../core/registry';
import { customersEn, customersHi } from './dict';
import { reminderMessage } from './khata';

registerGroup({
  id: 'customers',
  texts: { en: customersEn, hi: customersHi },
  screens: [{
    key: 'customers', label: 'navCustomers', icon: Users, order: 30, shown: (p) => p.udhaar,
    view: lazyView(() => import('./views'), 'CustomersScreen'),
  }],
  functions: { reminderMessage },
});
