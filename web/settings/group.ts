// The settings screen and its own pages. Other groups add their pages with
// `settings: [{ id, label, group, icon, order, view }]` in their group.ts.
import {
  BadgePercent, CircleUser, Gift, Info, Languages, Monitor, Printer, Inbox, Scale, Settings, Store, Tag, Gauge, Users, UserCog,
} from 'lucide-react';
import { useShop } from '../core/shop';
import { lazyView, registerGroup, type SettingsSection } from '../core/registry';
import { moduleOn, type ModuleId } from '../setup/kinds';
import { settingsEn, settingsHi } from './dict';

const views = () => import('./views');
type Views = Awaited<ReturnType<typeof views>>;
const withModule = (m: ModuleId) => () => moduleOn(useShop.getState().shop, m);

const page = (
  id: string, label: string, group: string, order: number, icon: SettingsSection['icon'],
  name: keyof Views,
  offered?: () => boolean,
): SettingsSection => ({ id, label, group, order, icon, view: lazyView(views, name), offered });

registerGroup({
  id: 'settings',
  texts: { en: settingsEn, hi: settingsHi },
  screens: [{
    key: 'settings', label: 'navSettings', icon: Settings, order: 90, shown: (p) => p.role === 'owner',
    view: lazyView(views, 'SettingsScreen'),
  }],
  settings: [
    page('shop', 'shopDetails', 'setGroupShop', 10, Store, 'ShopDetailsPage'),
    page('type', 'businessType', 'setGroupShop', 20, Tag, 'ShopTypePage'),
    page('language', 'language', 'setGroupShop', 30, Languages, 'LanguagePage'),
    page('receipt', 'receiptPrinter', 'setGroupDevices', 110, Printer, 'ReceiptPage'),
    page('drawer', 'setDrawer', 'setGroupDevices', 120, Inbox, 'DrawerPage'),
    page('label', 'labelPrinter', 'setGroupDevices', 130, Tag, 'LabelPage'),
    page('scale', 'scaleLabels', 'setGroupDevices', 140, Scale, 'ScalePage', withModule('scale')),
    page('display', 'customerDisplay', 'setGroupDevices', 150, Monitor, 'DisplayPage'),
    page('rules', 'setCounterRules', 'setGroupSelling', 210, Gauge, 'RulesPage'),
    page('offers', 'setOffers', 'setGroupSelling', 220, Gift, 'OffersPage'),
    page('sale', 'setSeasonSale', 'setGroupSelling', 230, BadgePercent, 'SeasonSalePage'),
    page('salesmen', 'salesmen', 'setGroupSelling', 250, UserCog, 'SalesmenPage', withModule('salesmen')),
    page('users', 'counterUsers', 'setGroupStaff', 310, Users, 'UsersPage'),
    page('account', 'accountTitle', 'setGroupApp', 410, CircleUser, 'AccountPage'),
    page('about', 'aboutApp', 'setGroupApp', 420, Info, 'AboutPage'),
  ],
});
