import { useEffect, useRef, useState } from 'react';
import { Check, Loader2 } from 'lucide-react';
import { errorText } from '../core/api';
import { useT } from '../core/i18n';
import { Button, Card, cx } from '../core/ui';
import { useAuth } from '../core/auth';
import { RESTORE_STEPS, restoreFromCloud, type RestoreStep } from './restore';

const LABELS: Record<RestoreStep, string> = {
  owner: 'restoreShop', items: 'navProducts', customers: 'navCustomers', bills: 'navBills', transactions: 'udhaar',
  suppliers: 'navSuppliers',
};

const indian = new Intl.NumberFormat('en-IN');

/** Brings the signed-in account's data onto this PC, once. */
export function RestoreScreen() {
  const t = useT();
  const { uid, restoreDone } = useAuth();
  const [current, setCurrent] = useState<RestoreStep | null>(null);
  const [counts, setCounts] = useState<Partial<Record<RestoreStep, number>>>({});
  const [error, setError] = useState<string | null>(null);
  const started = useRef(false);

  const run = async () => {
    if (!uid) return;
    setError(null);
    try {
      await restoreFromCloud(uid, (step, count) => {
        setCurrent(step);
        setCounts((c) => ({ ...c, [step]: count }));
      });
      setCurrent(null);
      restoreDone();
    } catch (e) {
      setError(navigator.onLine ? errorText(e) : t('loginOffline'));
    }
  };
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void run();
  });

  const at = current ? RESTORE_STEPS.indexOf(current) : -1;
  // Past the shop step and nothing found so far: a new account, nothing to bring.
  const fresh = at > 0 && RESTORE_STEPS.every((step) => !counts[step]);
  return (
    <div className="h-full flex items-center justify-center p-8 bg-canvas">
      <Card className="w-full max-w-lg p-8 flex flex-col gap-4">
        <h1 className="text-2xl font-bold">{t(fresh ? 'restoreNewTitle' : 'restoreTitle')}</h1>
        <p className="text-ink-2">{t(fresh ? 'restoreNewText' : 'restoreText')}</p>
        <ul className="flex flex-col gap-2">
          {RESTORE_STEPS.map((step, i) => {
            const done = at >= 0 ? i < at : error === null && counts[step] !== undefined;
            const spinning = i === at && error === null;
            return (
              <li key={step} className={cx('flex items-center gap-3 h-10 px-3 rounded-xl', spinning && 'bg-brand-50')}>
                <span className="w-5">
                  {done && <Check size={18} className="text-brand-600" />}
                  {spinning && <Loader2 size={18} className="animate-spin text-brand-600" />}
                </span>
                <span className="flex-1 font-semibold">{t(LABELS[step])}</span>
                {!fresh && step !== 'owner' && counts[step] !== undefined && (
                  <span className="text-ink-2 tabular-nums">{indian.format(counts[step]!)}</span>
                )}
              </li>
            );
          })}
        </ul>
        {error === null ? (
          <p className="text-sm text-ink-3">{t('restoreNote')}</p>
        ) : (
          <div role="alert" className="rounded-xl border border-danger-100 bg-danger-50 p-3 flex flex-col gap-3">
            <p className="text-danger-700 font-semibold">{error}</p>
            <Button variant="primary" onClick={() => void run()}>{t('tryAgain')}</Button>
          </div>
        )}
      </Card>
    </div>
  );
}
