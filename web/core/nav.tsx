// The sidebar that switches screens and the header bar above every screen.
import { Fragment, Suspense, useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { AlertTriangle, Languages, LogOut, MessageCircle, ShieldAlert, User } from 'lucide-react';
import { useAuth } from './auth';
import { useLang, useT, otherLang } from './i18n';
import { storedName } from './notes';
import { useProblems } from './problems';
import type { Perms } from './records';
import { headerItems, outboxDialog, screenEntries, type ScreenKey } from './registry';
import { permsOf, useSession } from './session';
import { useShop } from './shop';
import { Button, Squeezed, WIDE_ONLY, cx } from './ui';
import { Dialog, refocusScan } from './frame';
import { followWaStatus, useWaStatus, type WaStatus } from './wa';
import { shownAt } from './days';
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

type HeaderDialog = 'outbox' | 'logout' | null;

/** The shop name cut, the counter line short of a part, or the chips past the header's edge. */
function headerCramped(header: HTMLElement): boolean {
  if (header.scrollWidth > header.clientWidth) return true;
  const block = header.querySelector('[data-header-name]');
  const name = block?.firstElementChild;
  const line = block?.lastElementChild;
  return !!name && !!line && (name.scrollWidth > name.clientWidth || line.scrollHeight > line.clientHeight);
}

/**
 * Marks the header compact while it cannot show the shop name, the whole
 * counter line and every chip's words: the chips then keep their icons, so
 * nothing runs off the window. Measured again on every resize and change.
 */
function useHeaderFit(ref: RefObject<HTMLElement | null>): void {
  useLayoutEffect(() => {
    const header = ref.current;
    if (!header || typeof ResizeObserver === 'undefined') return;
    const fit = () => {
      header.removeAttribute('data-compact');
      if (headerCramped(header)) header.setAttribute('data-compact', '');
    };
    fit();
    const sized = new ResizeObserver(fit);
    sized.observe(header);
    const changed = new MutationObserver(fit);
    changed.observe(header, { childList: true, subtree: true, characterData: true });
    return () => {
      sized.disconnect();
      changed.disconnect();
    };
  }, [ref]);
}

// `onNavigate` is for the assistant's answers that open a screen.
export function AppHeader({ onNavigate }: { onNavigate: (key: ScreenKey) => void }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const info = useSession((s) => s.info);
  const lock = useSession((s) => s.lock);
  const { phone, demo, deviceCode, logOut } = useAuth();
  const chainBroken = useProblems((s) => s.chainBroken);
  const { lang, setLang } = useLang();
  const now = useNow(15_000);
  const [dialog, setDialog] = useState<HeaderDialog>(null);
  const Outbox = outboxDialog();
  const logoutButton = useRef<HTMLButtonElement>(null);
  const headerRef = useRef<HTMLElement>(null);
  useHeaderFit(headerRef);

  const userName = storedName(t, info?.user?.name ?? shop?.cashier ?? '');
  const code = deviceCode || shop?.deviceCode || '';
  const parts = [`${t('counter')} ${shop?.counter ?? ''}`, `${t('cashier')}: ${userName}`];
  if (code) parts.push(code);
  if (demo) parts.push(t('demoShop'));
  else if (phone) parts.push(`+${phone}`);
  const second = parts.join(' · ');
  const shopName = shop?.name ?? '';

  // The frame's own controls, with the groups' (registry.ts) placed among them by order.
  const own: { order: number; node: ReactNode }[] = [
    {
      order: 10,
      node: chainBroken !== null && (
        <span
          title={t('chainBroken', { n: chainBroken })}
          aria-label={t('chainBrokenShort')}
          className="inline-flex items-center gap-1.5 h-9 px-3 rounded-full bg-danger-600 text-white text-sm font-semibold"
        >
          <ShieldAlert size={18} />
          <span className={WIDE_ONLY}>{t('chainBrokenShort')}</span>
        </span>
      ),
    },
    {
      order: 50,
      node: (
        <button
          type="button"
          title="Language / भाषा"
          // The name starts with what the button reads.
          aria-label="हिं | EN · Language / भाषा"
          onClick={() => refocusScan(() => setLang(otherLang(lang)))}
          className="inline-flex items-center gap-1.5 h-10 px-2.5 min-[1440px]:px-3 rounded-xl border border-line text-sm font-semibold hover:bg-canvas cursor-pointer"
        >
          <Languages size={18} className={cx('text-ink-2', WIDE_ONLY)} />
          <span className={lang === 'hi' ? 'text-accent-600' : 'text-ink-3'}>हिं</span>
          <span className="text-line-strong">|</span>
          <span className={lang === 'en' ? 'text-accent-600' : 'text-ink-3'}>EN</span>
        </button>
      ),
    },
    { order: 70, node: <WhatsAppChip onOpen={() => setDialog('outbox')} /> },
    {
      order: 90,
      node: (
        <div className="min-w-[72px] text-right leading-tight num" data-clock>
          <div className="font-semibold">{shownAt(now, 'time')}</div>
          <div className="text-xs text-ink-3">{shownAt(now, 'dayMonth')}</div>
        </div>
      ),
    },
    {
      order: 100,
      node: info?.usersEnabled && (
        <Button
          size="sm"
          title={t('switchUser')}
          aria-label={`${info.user?.name ?? ''} · ${t('switchUser')}`}
          icon={<User size={16} />} onClick={() => void lock().catch(() => {})}>
          <span className="max-w-40 [[data-compact]_&]:max-w-24 truncate" title={info.user?.name ?? ''}>{info.user?.name ?? ''}</span>
          <span className={WIDE_ONLY}>{` · ${t('switchUser')}`}</span>
        </Button>
      ),
    },
    {
      order: 110,
      node: (info === null || info.perms.role === 'owner') && (
        <HeaderIconButton label={t('logout')} onClick={() => setDialog('logout')} className="hover:bg-danger-50 hover:text-danger-600">
          <LogOut size={20} />
        </HeaderIconButton>
      ),
    },
  ];
  const items = [
    ...own.map((o, i) => ({ order: o.order, key: `own-${i}`, node: o.node })),
    ...headerItems().map(({ id, order, view: Item }) => ({ order, key: id, node: <Item onNavigate={onNavigate} /> })),
  ].sort((a, b) => a.order - b.order);

  return (
    <header ref={headerRef} className="h-16 shrink-0 bg-surface border-b border-line flex items-center gap-1.5 min-[1440px]:gap-2 px-4 whitespace-nowrap [&>*]:shrink-0">
      {/* The counter line breaks between its parts (inside one only when it is
          wider than the block) onto a second line; what is still cut shows whole
          in its tooltip. */}
      <div className="min-w-[150px] flex-1 !shrink leading-tight" data-header-name>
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
      {items.map((item) => <Fragment key={item.key}>{item.node}</Fragment>)}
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
      {dialog === 'outbox' && !Outbox && (
        <Dialog title={t('waOutbox')} onClose={() => setDialog(null)}>
          <p className="text-ink-2">{t('comingSoonText')}</p>
        </Dialog>
      )}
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
  const status = useWaStatus((s) => s.status);
  useRunnerSchedule();
  useEffect(followWaStatus, []);
  if (!status || status.mode === 'off') return null;
  const attention = waNeedsAttention(status);
  const queued = status.stats?.queued ?? 0;
  const sent = status.stats?.sentToday ?? 0;
  const limit = status.limitToday ?? 0;
  const words = t('waChip', { sent, limit });
  return (
    <button
      type="button"
      title={waTooltip(status, t)}
      aria-label={queued > 0 ? `${words} ${queued}` : words}
      onClick={onOpen}
      className={cx(
        'inline-flex items-center gap-1.5 h-10 px-2.5 min-[1440px]:px-3 rounded-xl text-sm font-semibold border cursor-pointer num',
        attention ? 'border-amber-300 bg-amber-50 text-amber-800' : 'border-line text-ink-2 hover:bg-canvas',
      )}
    >
      {attention ? <AlertTriangle size={18} /> : <MessageCircle size={18} />}
      <Squeezed full={words} short={`${sent}/${limit}`} />
      {queued > 0 && (
        <span className="min-w-5 h-5 px-1 rounded-full bg-brand-600 text-white text-xs inline-flex items-center justify-center">{queued}</span>
      )}
    </button>
  );
}
