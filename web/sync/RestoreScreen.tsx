import { CloudDownload } from 'lucide-react';
import { useT } from '../core/i18n';
import { Button, Card } from '../core/ui';
import { useAuth } from '../login/auth';

/** Shown while the signed-in shop must first be restored from the cloud copy. */
export function RestoreScreen() {
  const t = useT();
  const restoreDone = useAuth((s) => s.restoreDone);
  return (
    <div className="h-full flex items-center justify-center p-8">
      <Card className="w-full max-w-lg p-8 flex flex-col items-center text-center gap-4">
        <CloudDownload size={44} className="text-info-600" />
        <h1 className="text-2xl font-bold">{t('restoreTitle')}</h1>
        <p className="text-ink-2">{t('restoreText')}</p>
        <Button variant="primary" size="lg" onClick={restoreDone}>{t('restoreShop')}</Button>
        <p className="text-sm text-ink-3">{t('restoreNote')}</p>
      </Card>
    </div>
  );
}
