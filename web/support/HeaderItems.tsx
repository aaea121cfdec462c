// The header's connection pill and help button. The sync dialog's Help
// button hands over to the help dialog, so the two share which one is open.
import { create } from 'zustand';
import { LifeBuoy, Wifi, WifiOff } from 'lucide-react';
import { inShell } from '../core/api';
import { useAuth } from '../core/auth';
import { shownAt } from '../core/days';
import { refocusScan } from '../core/frame';
import { useT } from '../core/i18n';
import { useOnline, useSync, useSyncStatus } from '../core/sync';
import { WIDE_ONLY, cx } from '../core/ui';
import { HelpDialog, SyncDialog } from './SupportDialogs';

const useOpen = create<{ open: 'sync' | 'help' | null }>(() => ({ open: null }));
const show = (open: 'sync' | 'help' | null) => useOpen.setState({ open });
const close = () => refocusScan(() => show(null));

export function ConnectionPill() {
  const t = useT();
  const { demo } = useAuth();
  const { lastPullAt, error: syncError } = useSync();
  const online = useOnline();
  const syncStatus = useSyncStatus(inShell && !demo);
  const open = useOpen((s) => s.open);

  const pullTip = lastPullAt ? t('syncedAt', { time: shownAt(lastPullAt, 'time') }) : '';
  const connTip = syncError ? `${t('syncError')}: ${syncError}` : pullTip || (online ? t('online') : t('offline'));
  const waiting = !demo && syncStatus.status && syncStatus.status.total > 0 ? syncStatus.status.total : 0;
  // A failed sync is not called "Online": the PC may be on a network with no internet. Its longer
  // word shows only where the header has room for it beside the counter line; the tip always has it.
  const word = syncError ? t('syncError') : online ? t('online') : t('offline');
  return (
    <>
      <button
        type="button"
        title={connTip}
        // The same name at every width: below 1280 the text is hidden and the tip changes with each sync.
        aria-label={`${word}${waiting > 0 ? ` ${waiting}` : ''}`}
        onClick={() => show('sync')}
        className={cx(
          'relative inline-flex items-center gap-1.5 h-10 px-2.5 min-[1440px]:px-3 rounded-xl text-sm font-semibold cursor-pointer',
          syncError ? 'bg-danger-50 text-danger-700' : online ? 'bg-brand-50 text-brand-700' : 'bg-amber-50 text-amber-800',
        )}
      >
        {online && !syncError ? <Wifi size={18} /> : <WifiOff size={18} />}
        <span className={syncError ? 'hidden min-[1440px]:inline' : WIDE_ONLY}>{word}</span>
        {waiting > 0 && (
          <span title={t('syncWaiting', { n: waiting })} className="ml-1 min-w-5 h-5 px-1 rounded-full bg-accent-500 text-white text-xs inline-flex items-center justify-center">
            {waiting}
          </span>
        )}
      </button>
      {open === 'sync' && <SyncDialog onClose={close} onHelp={() => show('help')} />}
    </>
  );
}

export function HelpButton() {
  const t = useT();
  const open = useOpen((s) => s.open);
  return (
    <>
      <button
        type="button"
        title={t('help')}
        aria-label={t('help')}
        onClick={() => show('help')}
        className="inline-flex items-center justify-center w-10 h-10 rounded-xl text-ink-2 cursor-pointer hover:bg-canvas"
      >
        <LifeBuoy size={20} />
      </button>
      {open === 'help' && <HelpDialog onClose={close} />}
    </>
  );
}
