// The main window's root: the gates in their fixed order, then the layout.
// The gates' screens come from the screen groups (registry.ts).
import { Suspense, useEffect, useRef, useState } from 'react';
import { Database, UserX } from 'lucide-react';
import { api, errorText, inShell } from './api';
import { useAuth } from './auth';
import { BootStep, ScreenFrame, ToastList } from './frame';
import { useLang, useT } from './i18n';
import { AppHeader, homeScreen, NavSidebar, screenAllowed } from './nav';
import { DailyNotice } from './notices';
import { keepScreen, keptScreen } from './drafts';
import { LastingNoticeView } from './LastingNotice';
import { checkBillChain } from './problems';
import { gate, overlays, screenEntries, startSignedIn, type GateSlot, type ScreenKey } from './registry';
import { Screen } from './screens';
import { usePerms, useSession } from './session';
import { useShop } from './shop';
import { useSync } from './sync';
import { Button } from './ui';
import { useUpdate } from './update';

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

/** A gate's screen; the start screen stays up until its group's code has loaded. */
function Gate({ slot, onNavigate }: { slot: GateSlot; onNavigate: (key: ScreenKey) => void }) {
  const View = gate(slot);
  return (
    <Suspense fallback={null}>
      <ScreenFrame>{View && <View onNavigate={onNavigate} />}</ScreenFrame>
    </Suspense>
  );
}

export function App() {
  useEffect(() => useUpdate.getState().start(), []);
  return (
    <>
      <Gates />
      <LastingNoticeView />
      {overlays().map((Overlay, i) => (
        <Suspense key={i} fallback={null}>
          <Overlay />
        </Suspense>
      ))}
    </>
  );
}

/** The gates in their order, then the layout. */
function Gates() {
  const t = useT();
  const langChosen = useLang((s) => s.langChosen);
  const { ready, uid, restore, restoreError } = useAuth();
  const { shop, error: shopError } = useShop();
  const info = useSession((s) => s.info);
  const perms = usePerms();
  const syncVersion = useSync((s) => s.version);
  const [sessionTried, setSessionTried] = useState(false);
  const [sessionError, setSessionError] = useState<string | null>(null);
  // A reload comes back on the screen that was open; rights it lacks send it home below.
  const kept = useRef(keptScreen());
  const [screen, setScreen] = useState<ScreenKey>(() => kept.current?.screen ?? homeScreen(perms));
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
    if (shop) void checkBillChain();
  }, [shop, syncVersion]);
  useEffect(() => {
    if (!inShell || !uid || restore !== 'done') return;
    return startSignedIn(uid);
  }, [uid, restore]);
  useEffect(() => {
    if (syncVersion > 0) void useShop.getState().load();
  }, [syncVersion]);
  const unlocked = info !== null && !(info.usersEnabled && info.locked);
  const userId = info?.user?.id ?? null;
  useEffect(() => {
    if (!unlocked) return;
    // The kept screen was someone else's: whoever unlocked starts at home.
    if (kept.current && kept.current.user !== userId) setScreen(homeScreen(perms));
    kept.current = null;
  }, [unlocked, userId]);
  useEffect(() => {
    if (!screenAllowed(screen, perms)) setScreen(homeScreen(perms));
    else if (unlocked) keepScreen(screen, userId);
  }, [screen, perms, unlocked, userId]);

  if (!langChosen && gate('language')) return <Gate slot="language" onNavigate={setScreen} />;
  if (!ready) return <BootStep percent={35} text={t('bootLogin')} />;
  if (uid === null) return <Gate slot="signIn" onNavigate={setScreen} />;
  if (restore === 'check') return <BootStep percent={60} text={t('bootShop')} />;
  if (restore === 'needed') return <Gate slot="restore" onNavigate={setScreen} />;
  // Whether the shop must come back from the cloud, or the shop itself, could not be read.
  if (restore === 'failed' || (!shop && shopError !== null)) {
    const restoreFailed = restore === 'failed';
    return (
      <FailurePage
        icon={<Database size={40} className="text-danger-600" />}
        title={t('dbOpenFailed')}
        detail={restoreFailed ? restoreError : shopError ?? ''}
        onRetry={() => void (restoreFailed ? useAuth.getState().checkRestore() : useShop.getState().load())}
      />
    );
  }
  if (!shop) {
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
  if (info.usersEnabled && info.locked) return <Gate slot="lock" onNavigate={setScreen} />;
  if (!shop.setupDone && perms.role === 'owner' && gate('setup')) return <Gate slot="setup" onNavigate={setScreen} />;
  return (
    <ScreenFrame>
      <div className="h-full flex">
        <NavSidebar current={screen} onChange={setScreen} />
        <div className="flex-1 min-w-0 flex flex-col">
          <AppHeader onNavigate={setScreen} />
          <main className="flex-1 min-h-0 overflow-auto">
            {/* Every screen's first heading is its name in the side bar; the screens' own titles sit under it. */}
            <h1 className="sr-only">{t(screenEntries().find((e) => e.key === screen)?.label ?? '')}</h1>
            <Screen screen={screen} onNavigate={setScreen} />
          </main>
          <DailyNotice />
        </div>
        <ToastList />
      </div>
    </ScreenFrame>
  );
}
