// The reports screen: a row of tabs over one view, starting on the overview.
import { useState } from 'react';
import { useT } from '../core/i18n';
import { usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { cx } from '../core/ui';
import { SizeReportView } from './SizeReportView';
import { moduleOn } from '../setup/kinds';
import { Overview } from './Overview';
import { PnlTab } from './PnlTab';
import { PostersView } from './PostersView';
import { StockProfitTab } from './StockTab';
import { TipsTab } from './TipsTab';
import { TAB_LABELS, reportTabs, type Tab } from './rules';

export function ReportsScreen() {
  const t = useT();
  const perms = usePerms();
  const shop = useShop((s) => s.shop);
  const [tab, setTab] = useState<Tab>('overview');
  const tabs = reportTabs(perms.cost, moduleOn(shop, 'variants'));
  const shown = tabs.includes(tab) ? tab : 'overview';
  return (
    <div className="h-full flex flex-col min-h-0" data-screen="reports">
      <div role="tablist" className="flex gap-1 px-4 pt-3 border-b border-line overflow-x-auto shrink-0">
        {tabs.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={shown === id}
            onClick={() => setTab(id)}
            className={cx('h-10 px-4 -mb-px border-b-2 text-sm font-semibold whitespace-nowrap',
              shown === id ? 'border-brand-600 text-brand-700' : 'border-transparent text-ink-2 hover:text-ink')}>
            {t(TAB_LABELS[id])}
          </button>
        ))}
      </div>
      {shown === 'overview' ? (
        <div className="flex-1 min-h-0 overflow-auto"><Overview /></div>
      ) : (
        <div className="flex-1 min-h-0 overflow-auto p-4">
          {shown === 'pnl' && <PnlTab />}
          {shown === 'stock' && <StockProfitTab />}
          {shown === 'sizes' && <SizeReportView />}
          {shown === 'tips' && <TipsTab />}
          {shown === 'posters' && <PostersView />}
        </div>
      )}
    </div>
  );
}
