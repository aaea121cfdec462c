// The sidebar that switches screens and the header bar above every screen.
import { Fragment, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import {
  AlertTriangle, Languages, LifeBuoy, LogOut, MessageCircle, ShieldAlert, Sparkles, User, Wallet, Wifi, WifiOff,
} from 'lucide-react';
import { api, inShell } from './api';
import { useAuth } from './auth';
import { useLang, useT, otherLang } from './i18n';
import { formatMoney } from './money';
import { useProblems } from './problems';
import type { Perms } from './records';
import { outboxDialog, screenEntries, type ScreenKey } from './registry';
import { permsOf, useSession } from './session';
import { useShop } from './shop';
import { listen } from './shell';
import { useOnline, useSync, useSyncStatus } from './sync';
import { Button, cx } from './ui';
import { Dialog, refocusScan } from './frame';
import { CashDialog } from './CashDialog';
import { HelpDialog, SyncDialog } from './SupportDialogs';
import { UpdateChip } from './update-ui';
import { useWaStatus, type WaStatus } from './wa';
import { shownAt } from './days';
import { AskPanel } from './AskPanel';
import { useRunnerSchedule } from './runner';

/** Whether the rights let a user stay on a screen; a key no group registered is never open. */
export function screenAllowed(key: ScreenKey, perms: Perms): boolean {
  return screenEntries().find((e) => e.key === key)?.shown(perms) ?? false;
}

/** The first screen the rights open: where the layout starts and where a closed screen sends the user. */
export function homeScreen(perms: Perms): ScreenKey {
  return screenEntries().find((e) => e.shown(perms))?.key ?? '';
}

export function NavSidebar({ current, onChange }: { current: ScreenKey; onChange: (key: ScreenKey) => void }) {
  const t = useT();
  const perms = permsOf(useSession((s) => s.info));
  return (
    <nav className="w-[104px] shrink-0 h-full bg-surface border-r border-line flex flex-col items-stretch py-3 gap-0.5 overflow-y-auto">
      <img src="/logo-mark.png" alt="Tavrelon" draggable={false} className="w-11 h-11 mx-auto mb-2" />
      {screenEntries().filter((e) => e.shown(perms)).map((e) => {
        const active = e.key === current;
        const Icon = e.icon;
        return (
          <button
            key={e.key}
            type="button"
            aria-current={active ? 'page' : undefined}
            onClick={() => onChange(e.key)}
            className={cx(
              'relative mx-2 py-2 rounded-xl flex flex-col items-center gap-1 text-[13px] font-semibold transition-colors cursor-pointer',
              active ? 'bg-brand-50 text-brand-700' : 'text-ink-2 hover:bg-canvas',
            )}
          >
            {active && <span className="absolute left-0 top-2 bottom-2 w-1 rounded-r bg-brand-600" />}
            <Icon size={26} strokeWidth={active ? 2.3 : 1.9} />
            <span className="leading-tight text-center px-1">{t(e.label)}</span>
          </button>
        );
      })}
    </nav>
  );
}

function useNow(everyMs: number): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const id = setInterval(() => setNow(new Date()), everyMs);
    return () => clearInterval(id);
  }, [everyMs]);
  return now;
}

// Below this width (the smallest windows; shop screens are 1280 or 1366 wide)
// the header keeps only the icons of its less urgent chips; their tooltips
// still carry the text.
const WIDE_ONLY = 'hidden min-[1280px]:inline';

type HeaderDialog = 'cash' | 'sync' | 'help' | 'outbox' | 'logout' | null;

// `onNavigate` is for the assistant's answers that open a screen.
export function AppHeader({ onNavigate }: { onNavigate: (key: ScreenKey) => void }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const info = useSession((s) => s.info);
  const lock = useSession((s) => s.lock);
  const { phone, demo, deviceCode, logOut } = useAuth();
  const chainBroken = useProblems((s) => s.chainBroken);
  const { lastPullAt, error: syncError } = useSync();
  const { lang, setLang } = useLang();
  const online = useOnline();
  const now = useNow(15_000);
  const syncStatus = useSyncStatus(inShell && !demo);
  const [dialog, setDialog] = useState<HeaderDialog>(null);
  const Outbox = outboxDialog();
  const [askOpen, setAskOpen] = useState(false);
  const [drawerPaise, setDrawerPaise] = useState<number | null>(null);
  const logoutButton = useRef<HTMLButtonElement>(null);

  const readShift = useCallback(() => {
    api.currentShift()
      .then((s) => setDrawerPaise(s ? s.expectedPaise ?? 0 : null))
      .catch(() => setDrawerPaise(null));
  }, []);
  useEffect(readShift, [readShift]);

  const closeDialog = () => {
    if (dialog === 'cash') readShift();
    refocusScan(() => setDialog(null));
  };

  const userName = info?.user?.name ?? shop?.cashier ?? '';
  const code = deviceCode || shop?.deviceCode || '';
  const parts = [`${t('counter')} ${shop?.counter ?? ''}`, `${t('cashier')}: ${userName}`];
  if (code) parts.push(code);
  if (demo) parts.push(t('demoShop'));
  else if (phone) parts.push(`+${phone}`);
  const second = parts.join(' · ');
  const shopName = shop?.name ?? '';

  const pullTip = lastPullAt ? t('syncedAt', { time: shownAt(lastPullAt, 'time') }) : '';
  const connTip = syncError ? `${t('syncError')}: ${syncError}` : pullTip || (online ? t('online') : t('offline'));
  const waiting = !demo && syncStatus.status && syncStatus.status.total > 0 ? syncStatus.status.total : 0;

  return (
    <header className="h-16 shrink-0 bg-surface border-b border-line flex items-center gap-1.5 min-[1440px]:gap-2 px-4 whitespace-nowrap [&>*]:shrink-0">
      {/* The counter line breaks between its parts (inside one only when it is
          wider than the block) onto a second line; what is still cut shows whole
          in its tooltip. */}
      <div className="min-w-[150px] flex-1 !shrink leading-tight">
        <div className="font-bold truncate text-[17px]" title={shopName}>{shopName}</div>
        <div className="text-[13px] leading-4 text-ink-2 whitespace-normal max-h-8 overflow-hidden" title={second}>
          {parts.map((p, i) => (
            <Fragment key={i}>
              {i > 0 && ' '}
              <span className="inline-block max-w-full [overflow-wrap:anywhere]">{i < parts.length - 1 ? `${p} ·` : p}</span>
            </Fragment>
          ))}
        </div>
      </div>
      {chainBroken !== null && (
        <span
          title={t('chainBroken', { n: chainBroken })}
          aria-label={t('chainBrokenShort')}
          className="inline-flex items-center gap-1.5 h-9 px-3 rounded-full bg-danger-600 text-white text-sm font-semibold"
        >
          <ShieldAlert size={18} />
          <span className={WIDE_ONLY}>{t('chainBrokenShort')}</span>
        </span>
      )}
      <button
        type="button"
        title={t('cashTitle')}
        onClick={() => {
          readShift();
          setDialog('cash');
        }}
        className={cx(
          'inline-flex items-center gap-1.5 h-10 px-2.5 min-[1440px]:px-3 rounded-xl text-sm font-semibold border cursor-pointer num',
          drawerPaise !== null ? 'bg-brand-50 border-brand-200 text-brand-800' : 'border-line text-ink-2 hover:bg-canvas',
        )}
      >
        <Wallet size={18} />
        {drawerPaise !== null ? t('cashChip', { amount: formatMoney(drawerPaise, '₹', true) }) : t('cashOpenChip')}
      </button>
      <UpdateChip />
      <button
        type="button"
        title={connTip}
        // The same name at every width: below 1280 the text is hidden and the tip changes with each sync.
        aria-label={`${online ? t('online') : t('offline')}${waiting > 0 ? ` ${waiting}` : ''}`}
        onClick={() => setDialog('sync')}
        className={cx(
          'relative inline-flex items-center gap-1.5 h-10 px-2.5 min-[1440px]:px-3 rounded-xl text-sm font-semibold cursor-pointer',
          syncError ? 'bg-danger-50 text-danger-700' : online ? 'bg-brand-50 text-brand-700' : 'bg-amber-50 text-amber-800',
        )}
      >
        {online ? <Wifi size={18} /> : <WifiOff size={18} />}
        <span className={WIDE_ONLY}>{online ? t('online') : t('offline')}</span>
        {waiting > 0 && (
          <span title={t('syncWaiting', { n: waiting })} className="ml-1 min-w-5 h-5 px-1 rounded-full bg-accent-500 text-white text-xs inline-flex items-center justify-center">
            {waiting}
          </span>
        )}
      </button>
      <button
        type="button"
        title="Language / भाषा"
        aria-label="Language / भाषा"
        onClick={() => refocusScan(() => setLang(otherLang(lang)))}
        className="inline-flex items-center gap-1.5 h-10 px-2.5 min-[1440px]:px-3 rounded-xl border border-line text-sm font-semibold hover:bg-canvas cursor-pointer"
      >
        <Languages size={18} className={cx('text-ink-2', WIDE_ONLY)} />
        <span className={lang === 'hi' ? 'text-accent-600' : 'text-ink-3'}>हिं</span>
        <span className="text-line-strong">|</span>
        <span className={lang === 'en' ? 'text-accent-600' : 'text-ink-3'}>EN</span>
      </button>
      <button
        type="button"
        title={t('askTitle')}
        aria-label={t('askTitle')}
        onClick={() => setAskOpen((o) => !o)}
        className={cx(
          'inline-flex items-center gap-1.5 h-10 px-2.5 min-[1440px]:px-3 rounded-xl text-sm font-semibold cursor-pointer',
          askOpen ? 'bg-violet-100 text-violet-800' : 'bg-violet-50 text-violet-800 hover:bg-violet-100',
        )}
      >
        <Sparkles size={18} />
        <span className={WIDE_ONLY}>{t('askShort')}</span>
      </button>
      <WhatsAppChip onOpen={() => setDialog('outbox')} />
      <HeaderIconButton label={t('help')} onClick={() => setDialog('help')} className="hover:bg-canvas">
        <LifeBuoy size={20} />
      </HeaderIconButton>
      <div className="w-[72px] text-right leading-tight num" data-clock>
        <div className="font-semibold">{shownAt(now, 'time')}</div>
        <div className="text-xs text-ink-3">{shownAt(now, 'dayMonth')}</div>
      </div>
      {info?.usersEnabled && (
        <Button
          size="sm"
          title={t('switchUser')}
          aria-label={`${info.user?.name ?? ''} · ${t('switchUser')}`}
          icon={<User size={16} />} onClick={() => void lock().catch(() => {})}>
          <span className="max-w-40 truncate">{info.user?.name ?? ''}</span>
          <span className={WIDE_ONLY}>{` · ${t('switchUser')}`}</span>
        </Button>
      )}
      {(info === null || info.perms.role === 'owner') && (
        <HeaderIconButton label={t('logout')} onClick={() => setDialog('logout')} className="hover:bg-danger-50 hover:text-danger-600">
          <LogOut size={20} />
        </HeaderIconButton>
      )}
      {dialog === 'logout' && (
        <Dialog title={t('logoutConfirm')} onClose={() => setDialog(null)} initialFocus={logoutButton}>
          <div className="flex justify-end gap-3">
            <Button onClick={() => setDialog(null)}>{t('cancel')}</Button>
            <Button
              ref={logoutButton}
              variant="dangerSolid"
              onClick={() => {
                setDialog(null);
                void logOut();
              }}
            >
              {t('logout')}
            </Button>
          </div>
        </Dialog>
      )}
      {dialog === 'outbox' && Outbox && (
        <Suspense fallback={null}>
          <Outbox onClose={() => setDialog(null)} />
        </Suspense>
      )}
      {dialog === 'cash' && <CashDialog onClose={closeDialog} onChanged={(s) => setDrawerPaise(s ? s.expectedPaise : null)} />}
      {dialog === 'sync' && <SyncDialog onClose={closeDialog} onHelp={() => setDialog('help')} />}
      {dialog === 'help' && <HelpDialog onClose={closeDialog} />}
      {dialog === 'outbox' && !Outbox && (
        <Dialog title={t('waOutbox')} onClose={() => setDialog(null)}>
          <p className="text-ink-2">{t('comingSoonText')}</p>
        </Dialog>
      )}
      {askOpen && <AskPanel onClose={() => setAskOpen(false)} onOpen={onNavigate} />}
    </header>
  );
}

function HeaderIconButton({ label, onClick, className, children }: {
  label: string; onClick: () => void; className: string; children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className={cx('inline-flex items-center justify-center w-10 h-10 rounded-xl text-ink-2 cursor-pointer', className)}
    >
      {children}
    </button>
  );
}

export function waNeedsAttention(s: WaStatus): boolean {
  const linkMode = s.mode === 'linked' || s.mode === 'webjs';
  return s.paused || (linkMode && s.link?.status !== 'connected') || (s.stats?.failed ?? 0) > 0;
}

export function waTooltip(s: WaStatus, t: (k: string, v?: Record<string, string | number>) => string): string {
  const linkMode = s.mode === 'linked' || s.mode === 'webjs';
  if (s.paused) return s.pauseReason ?? '';
  if (linkMode && s.link?.status !== 'connected') return t(`waLink_${s.link?.status || 'off'}`, { me: '' });
  return t('waOutbox');
}

function WhatsAppChip({ onOpen }: { onOpen: () => void }) {
  const t = useT();
  const { status, refresh } = useWaStatus();
  useRunnerSchedule();
  useEffect(() => {
    // A build without WhatsApp sending answers "not available" once: no polling then.
    const tick = () =>
      void refresh().then(() => {
        if (useWaStatus.getState().missing) clearInterval(id);
      });
    const id = setInterval(tick, 15_000);
    tick();
    const stops: Promise<() => void>[] = [];
    if (inShell) {
      for (const ev of ['wa-queue', 'wa-link']) stops.push(listen(ev, () => void refresh()).catch(() => () => {}));
    }
    return () => {
      clearInterval(id);
      stops.forEach((p) => void p.then((stop) => stop()));
    };
  }, [refresh]);
  if (!status || status.mode === 'off') return null;
  const attention = waNeedsAttention(status);
  const queued = status.stats?.queued ?? 0;
  return (
    <button
      type="button"
      title={waTooltip(status, t)}
      onClick={onOpen}
      className={cx(
        'inline-flex items-center gap-1.5 h-10 px-2.5 min-[1440px]:px-3 rounded-xl text-sm font-semibold border cursor-pointer num',
        attention ? 'border-amber-300 bg-amber-50 text-amber-800' : 'border-line text-ink-2 hover:bg-canvas',
      )}
    >
      {attention ? <AlertTriangle size={18} /> : <MessageCircle size={18} />}
      {t('waChip', { sent: status.stats?.sentToday ?? 0, limit: status.limitToday ?? 0 })}
      {queued > 0 && (
        <span className="min-w-5 h-5 px-1 rounded-full bg-brand-600 text-white text-xs inline-flex items-center justify-center">{queued}</span>
      )}
    </button>
  );
}
