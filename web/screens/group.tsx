// Stand-ins for the layout's screens that are not built yet. Each keeps its
// nav place until the group that builds the screen registers the same key.
import type { LucideIcon } from 'lucide-react';
import {
  BarChart3, Boxes, MessageCircle, Receipt, Settings, ShoppingCart, TrendingUp, Truck, Users,
} from 'lucide-react';
import type { Perms } from '../core/records';
import { lazyView, registerGroup, type ScreenEntry } from '../core/registry';

const views = () => import('./views');
const StandIn = lazyView(views, 'StandIn');

const always = () => true;

function standIn(key: string, label: string, icon: LucideIcon, order: number, shown: (p: Perms) => boolean): ScreenEntry {
  const view = () => <StandIn label={label} scanTarget={key === 'billing'} />;
  return { key, label, icon, order, shown, view, standIn: true };
}

registerGroup({
  id: 'screens',
  screens: [
    standIn('billing', 'navBilling', ShoppingCart, 10, always),
    standIn('products', 'navProducts', Boxes, 20, always),
    standIn('customers', 'navCustomers', Users, 30, always),
    standIn('loyalty', 'navLoyalty', TrendingUp, 40, always),
    standIn('suppliers', 'navSuppliers', Truck, 50, (p) => p.inventory),
    standIn('bills', 'navBills', Receipt, 60, always),
    standIn('reports', 'navReports', BarChart3, 70, (p) => p.reports),
    standIn('whatsapp', 'navWhatsApp', MessageCircle, 80, (p) => p.role === 'owner'),
    {
      key: 'settings', label: 'navSettings', icon: Settings, order: 90, shown: (p) => p.role === 'owner',
      view: lazyView(views, 'SettingsStandIn'), standIn: true,
    },
  ],
});
