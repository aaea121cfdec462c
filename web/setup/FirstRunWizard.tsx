import { useState } from 'react';
import { PackagePlus, ShoppingCart, Store } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import type { GateProps } from '../core/registry';
import { useShop } from '../core/shop';
import { Button, Card } from '../core/ui';

/** Shown to the owner until the first-run set-up is finished. */
export function FirstRunWizard({ onNavigate }: GateProps) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const finish = async (openProducts: boolean) => {
    setBusy(true);
    setError('');
    try {
      await api.finishSetup();
      await useShop.getState().load();
      onNavigate(openProducts ? 'products' : 'billing');
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="h-full flex items-center justify-center p-8">
      <Card className="w-full max-w-lg p-8 flex flex-col items-center text-center gap-4">
        <Store size={44} className="text-brand-600" />
        <h1 className="text-2xl font-bold">{t('setupDoneTitle')}</h1>
        <div className="text-lg font-semibold">{shop?.name}</div>
        <p className="text-ink-2">{t('setupDoneText')}</p>
        <div className="grid grid-cols-2 gap-3 w-full">
          <Button size="lg" disabled={busy} icon={<PackagePlus size={20} />} onClick={() => void finish(true)}>
            {t('setupAddProducts')}
          </Button>
          <Button size="lg" variant="primary" disabled={busy} icon={<ShoppingCart size={20} />} onClick={() => void finish(false)}>
            {t('setupStartBilling')}
          </Button>
        </div>
        {error && <p role="alert" className="text-danger-600 font-semibold">{error}</p>}
      </Card>
    </div>
  );
}
