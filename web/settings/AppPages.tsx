// The account and app group of settings.
import { Suspense, useEffect, useState } from 'react';
import { api } from '../core/api';
import { useAuth } from '../core/auth';
import { accountActions } from '../core/registry';
import { useT } from '../core/i18n';
import type { AppInfo } from '../core/records';
import { Button } from '../core/ui';
import { useToasts } from '../core/problems';
import { errorText } from '../core/api';
import { useUpdate } from '../core/update';
import { Switch } from '../setup/controls';

export function AccountPage() {
  const t = useT();
  const { phone, demo, deviceCode, logOut } = useAuth();
  return (
    <div className="flex flex-col gap-3 items-start">
      <p className="text-lg font-bold num">{demo ? t('demoShop') : `+${phone.replace(/^\+/, '')}`}</p>
      <p className="text-ink-2">{`${t('thisComputer')}: ${deviceCode || '—'}`}</p>
      <div className="flex gap-3">
        {!demo && (
          <Suspense fallback={null}>
            {accountActions().map((Action, i) => <Action key={i} />)}
          </Suspense>
        )}
        <Button variant="danger" onClick={() => void logOut()}>{t('logout')}</Button>
      </div>
    </div>
  );
}

export function AboutPage() {
  const t = useT();
  const demo = useAuth((s) => s.demo);
  const { ready, channel, open, setChannel } = useUpdate();
  const [info, setInfo] = useState<AppInfo | null>(null);
  useEffect(() => {
    api.appInfo().then(setInfo, () => setInfo(null));
  }, []);
  return (
    <div className="flex flex-col gap-2">
      <p className="text-lg font-bold">{`Tavrelon POS ${info ? `v${info.version}` : ''}`}</p>
      {info && <p className="text-ink-2">{t('dataSafe', { schema: info.schema })}</p>}
      <div className="flex flex-wrap items-center gap-3 mt-2">
        <Button variant={ready ? 'primary' : 'secondary'} onClick={open} data-update-button>
          {ready ? t('updChip', { v: ready.version }) : t('updCheckNow')}
        </Button>
        {ready && <span className="text-sm text-ink-3 num">{t('updFromTo', { from: ready.current, to: ready.version })}</span>}
      </div>
      {!demo && (
        <div className="mt-2">
          <Switch
            label={t('pilotUpdates')} hint={t('pilotUpdatesHint')} checked={channel === 'pilot'}
            onChange={(on) => setChannel(on ? 'pilot' : 'stable').catch((e: unknown) => useToasts.getState().show(errorText(e), 'error'))}
          />
        </div>
      )}
    </div>
  );
}
