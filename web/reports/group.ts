// The reports: the overview of a period, profit and loss, stock and profit,
// sizes and colours, business tips and offer posters.
import { BarChart3 } from 'lucide-react';
import { lazyView, registerGroup } from '../core/registry';
import { reportsEn, reportsHi } from './dict';

registerGroup({
  id: 'reports',
  texts: { en: reportsEn, hi: reportsHi },
  screens: [{
    key: 'reports', label: 'navReports', icon: BarChart3, order: 70, shown: (p) => p.reports,
    view: lazyView(() => import('./views'), 'ReportsScreen'),
  }],
});
