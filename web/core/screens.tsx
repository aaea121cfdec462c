// The screens of the layout by key. Screens that are not built yet stand in
// as placeholders; each screen group replaces its entry.
import type { ReactNode } from 'react';
import { useT } from './i18n';
import type { ScreenKey } from './nav';
import { Placeholder } from '../screens/Placeholder';
import { ManageDevicesButton } from '../login/DevicesDialog';
import { inShell } from './shell';

export interface ScreenProps {
  onEdit: () => void;
  onNavigate: (key: ScreenKey) => void;
}

const LABELS: Record<ScreenKey, string> = {
  billing: 'navBilling', products: 'navProducts', customers: 'navCustomers', loyalty: 'navLoyalty',
  suppliers: 'navSuppliers', bills: 'navBills', reports: 'navReports', whatsapp: 'navWhatsApp', settings: 'navSettings',
};

export function Screen({ screen }: { screen: ScreenKey } & ScreenProps): ReactNode {
  const t = useT();
  return (
    <Placeholder title={t(LABELS[screen])} scanTarget={screen === 'billing'}>
      {screen === 'settings' && inShell && <ManageDevicesButton />}
    </Placeholder>
  );
}
