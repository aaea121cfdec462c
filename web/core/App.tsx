// The main window's root: the gates in their fixed order, then the layout.
import { useEffect, useRef, useState } from 'react';
import { Database, UserX } from 'lucide-react';
import { api, errorText, inShell } from './api';
import { BootStep, ScreenFrame, ToastList } from './frame';
import { useLang, useT } from './i18n';
import { AppHeader, NavSidebar, screenAllowed, type ScreenKey } from './nav';
import { DailyNotice } from './notices';
import { useProblems } from './problems';
import { Screen } from './screens';
import { usePerms, useSession } from './session';
import { useShop } from './shop';
import { Button } from './ui';
import { useUpdate } from './update';
import { useAuth } from '../login/auth';
import { CounterPinPad } from '../login/CounterPinPad';
import { LanguageChooser } from '../login/LanguageChooser';
import { LoginScreen } from '../login/LoginScreen';
import { startDeviceWatch } from '../login/device';
import { FirstRunWizard } from '../setup/FirstRunWizard';
import { RestoreScreen } from '../sync/RestoreScreen';
import { useSync } from '../sync/sync';

function FailurePage({ icon, title, detail, onRetry }: {
  icon: React.ReactNode; title: string; detail: string; onRetry: () => void;
}) {
  const t = useT();
  return (
    <>
      <div className="h-full flex flex-col items-center justify-center gap-4 p-8 text-center" data-gate="failure">
        <img src="/logo.png" alt="Tavrelon" className="h-24" draggable={false} />
        {icon}
        <h1 className="text-xl font-semibold max-w-md">{title}</h1>
        <p className="text-sm text-ink-3 max-w-lg break-words">{detail}</p>
        <Button variant="primary" size="lg" onClick={onRetry}>{t('tryAgain')}</Button>
      </div>
      <ScreenFrame />
    </>
  );
}

export function App() {
  const t = useT();
  const langChosen = useLang((s) => s.langChosen);
  const { ready, uid, restore } = useAuth();
  const { shop, error: shopError } = useShop();
  const info = useSession((s) => s.info);
  const perms = usePerms();
  const syncVersion = useSync((s) => s.version);
  const [sessionTried, setSessionTried] = useState(false);
  const [sessionError, setSessionError] = useState<string | null>(null);
  const [screen, setScreen] = useState<ScreenKey>('billing');
  const displayOpened = useRef(false);

  const loadSession = () =>
    useSession.getState().load()
      .then(() => setSessionError(null))
      .catch((e: unknown) => setSessionError(errorText(e)))
      .finally(() => setSessionTried(true));

  useEffect(() => useAuth.getState().start(), []);
  useEffect(() => void useShop.getState().load(), [uid]);
  useEffect(() => void loadSession(), [uid]);
  useEffect(() => {
    if (!inShell || !shop?.displayOnStart || displayOpened.current) return;
    displayOpened.current = true;
    api.openCustomerDisplay().catch(() => {});
  }, [shop]);
  useEffect(() => {
    if (!shop) return;
    api.verifyBills().then((id: number | null) => useProblems.getState().setChain(id ?? null)).catch(() => {});
  }, [shop, syncVersion]);
  useEffect(() => useUpdate.getState().start(), []);
  useEffect(() => {
    if (!inShell || !uid || restore !== 'done') return;
    const stopSync = useSync.getState().start(uid);
    const stopWatch = startDeviceWatch(uid, useAuth.getState().markRemoved);
    return () => {
      stopSync();
      stopWatch();
    };
  }, [uid, restore]);
  useEffect(() => {
    if (syncVersion > 0) void useShop.getState().load();
  }, [syncVersion]);
  useEffect(() => {
    if (!screenAllowed(screen, perms)) setScreen('billing');
  }, [screen, perms]);

  if (!langChosen) return <ScreenFrame><LanguageChooser /></ScreenFrame>;
  if (!ready) return <BootStep percent={35} text={t('bootLogin')} />;
  if (uid === null) return <ScreenFrame><LoginScreen /></ScreenFrame>;
  if (restore === 'check') return <BootStep percent={60} text={t('bootShop')} />;
  if (restore === 'needed') return <ScreenFrame><RestoreScreen /></ScreenFrame>;
  if (!shop) {
    if (shopError !== null) {
      return (
        <FailurePage
          icon={<Database size={40} className="text-danger-600" />}
          title={t('dbOpenFailed')}
          detail={shopError}
          onRetry={() => void useShop.getState().load()}
        />
      );
    }
    return (
      <div className="h-full flex flex-col items-center justify-center gap-4 p-8">
        <img src="/logo.png" alt="Tavrelon" className="h-24" draggable={false} />
        <BootStep percent={85} text={t('bootData')} />
      </div>
    );
  }
  if (info === null && !sessionTried) return <BootStep percent={92} text={t('bootData')} />;
  // Without a session read nobody knows who is at the counter: never open
  // the layout with the default owner rights.
  if (info === null) {
    return (
      <FailurePage
        icon={<UserX size={40} className="text-danger-600" />}
        title={t('sessionFailed')}
        detail={sessionError ?? ''}
        onRetry={() => void loadSession()}
      />
    );
  }
  if (info.usersEnabled && info.locked) return <ScreenFrame><CounterPinPad /></ScreenFrame>;
  if (!shop.setupDone && perms.role === 'owner') {
    return <ScreenFrame><FirstRunWizard onDone={(products) => setScreen(products ? 'products' : 'billing')} /></ScreenFrame>;
  }
  return (
    <ScreenFrame>
      <div className="h-full flex">
        <NavSidebar current={screen} onChange={setScreen} />
        <div className="flex-1 min-w-0 flex flex-col">
          <AppHeader onNavigate={setScreen} />
          <main className="flex-1 min-h-0 overflow-auto">
            <Screen screen={screen} onEdit={() => setScreen('billing')} onNavigate={setScreen} />
          </main>
          <DailyNotice />
        </div>
        <ToastList />
      </div>
    </ScreenFrame>
  );
}
