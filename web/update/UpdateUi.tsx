// The update dialog over every screen, and the header chip that shows a
// ready update or the download's percentage.
import { useEffect, useRef } from 'react';
import { AlertCircle, ArrowUpCircle, CheckCircle2, Download, Loader2, Sparkles, X } from 'lucide-react';
import { useAuth } from '../core/auth';
import { useModal } from '../core/modal';
import { useT } from '../core/i18n';
import { Button, Squeezed, cx } from '../core/ui';
import { megabytes, noteLines, updateErrorWords, updateHooks, updatePercent, useUpdate } from '../core/update';

/** The push of waiting records for the signed-in account, or none. */
export function installHook(): (() => Promise<unknown>) | undefined {
  const { uid } = useAuth.getState();
  const upload = updateHooks.upload;
  return uid && upload ? () => upload(uid) : undefined;
}

export function UpdateDialog() {
  const open = useUpdate((s) => s.dialogOpen);
  return open ? <UpdateBox /> : null;
}

function UpdateBox() {
  const t = useT();
  const s = useUpdate();
  const box = useRef<HTMLDivElement>(null);
  const { ready, phase, auto } = s;
  const busy = phase === 'downloading' || phase === 'installing';
  useModal(box, () => useUpdate.getState().close(), {
    // Opened by itself, it leaves the keys where the cashier was typing until the cashier goes to it.
    stayPut: true,
    holds: () => !useUpdate.getState().auto || !!box.current?.contains(document.activeElement),
    blocked: () => ['downloading', 'installing'].includes(useUpdate.getState().phase),
  });
  useEffect(() => {
    if (!auto) box.current?.querySelector<HTMLElement>('[data-main]')?.focus() ?? box.current?.focus();
  }, [phase, auto]);

  const percent = updatePercent(s.downloaded, s.total);
  const notes = ready && (phase === 'available' || phase === 'error') ? noteLines(ready.notes) : [];
  const title =
    phase === 'checking' ? t('updChecking')
    : phase === 'latest' ? t('updLatest')
    : phase === 'error' && !ready ? t('updCheckFailed')
    : t('updTitle', { v: ready?.version ?? '' });
  const words = phase === 'error' ? updateErrorWords(s.error) : null;
  const install = () => void s.install(installHook());
  const icon =
    phase === 'latest' ? <CheckCircle2 size={28} className="text-brand-600" />
    : phase === 'error' ? <AlertCircle size={28} className="text-danger-600" />
    : <Sparkles size={28} className="text-brand-600" />;

  return (
    <div className="fixed inset-0 z-[60] bg-ink/40 flex items-center justify-center p-6 whitespace-normal" data-update-dialog={phase}>
      <div
        ref={box} tabIndex={-1} role="dialog" aria-modal="true" aria-label={title}
        className="bg-surface rounded-2xl shadow-pop p-6 w-full max-w-md outline-none text-left flex flex-col gap-4"
      >
        <div className="flex items-start gap-3">
          <span className="shrink-0 mt-0.5">{icon}</span>
          <div className="flex-1 min-w-0">
            <h2 className="text-lg font-bold break-words">{title}</h2>
            {ready && phase !== 'latest' && (
              <p className="text-sm text-ink-3 break-words num">{t('updFromTo', { from: ready.current, to: ready.version })}</p>
            )}
          </div>
          {!busy && (
            <button type="button" aria-label={t('cancel')} onClick={s.close} className="text-ink-3 hover:text-ink p-1 -m-1 rounded-lg">
              <X size={20} />
            </button>
          )}
        </div>

        {phase === 'checking' && (
          <p className="flex items-center gap-2 text-ink-2"><Loader2 size={18} className="animate-spin shrink-0" />{t('updCheckingText')}</p>
        )}
        {phase === 'latest' && <p className="text-ink-2">{t('updLatestText')}</p>}
        {notes.length > 0 && (
          <div>
            <h3 className="font-semibold mb-1">{t('updWhatsNew')}</h3>
            <ul className="list-disc pl-5 text-sm text-ink-2 flex flex-col gap-0.5" data-update-notes>
              {notes.map((line, i) => <li key={i} className="break-words">{line}</li>)}
            </ul>
          </div>
        )}
        {busy && (
          <div className="flex flex-col gap-2">
            <div className="flex items-center gap-2 text-sm">
              <Loader2 size={16} className="animate-spin shrink-0" />
              <span className="flex-1 min-w-0 font-semibold break-words" data-update-label>
                {phase === 'installing' ? t('updInstalling')
                  : s.attempt > 1 ? t('updRetrying', { n: String(s.attempt) })
                  : t('updDownloading')}
              </span>
              {phase === 'downloading' && s.total > 0 && (
                <span className="text-ink-3 num shrink-0" data-update-size>
                  {`${megabytes(s.downloaded)} / ${megabytes(s.total)} MB · ${percent}%`}
                </span>
              )}
            </div>
            <div className="h-2 rounded-full bg-line overflow-hidden">
              <div
                className="h-full bg-brand-600 transition-[width]" data-update-bar
                style={{ width: `${phase === 'installing' ? 100 : s.total > 0 ? percent : 8}%` }}
              />
            </div>
            <p className="text-sm text-ink-3">{phase === 'installing' ? t('updInstallingText') : t('updDownloadingText')}</p>
          </div>
        )}
        {words && (
          <p className="rounded-xl bg-danger-50 text-danger-700 p-3 text-sm break-words" role="alert" data-update-error>
            {t(words.key, words.values)}
          </p>
        )}
        {ready && phase === 'available' && updateHooks.cartLines() > 0 && (
          <p className="rounded-xl bg-amber-50 text-amber-800 p-3 text-sm" data-update-bill-open>{t('updBillOpen')}</p>
        )}
        {ready && phase === 'available' && <p className="text-sm text-ink-3">{t('updSafe')}</p>}

        <div className="flex justify-end gap-2 flex-wrap">
          {phase === 'available' && ready && (
            <>
              <Button onClick={s.later}>{t('updLater')}</Button>
              <Button variant="primary" data-main onClick={install}>
                {ready.downloaded ? <ArrowUpCircle size={18} /> : <Download size={18} />}
                {t('updNow')}
              </Button>
            </>
          )}
          {phase === 'error' && (
            <>
              <Button onClick={s.later}>{t('updLater')}</Button>
              <Button variant="primary" data-main onClick={ready ? install : s.open}>{t('updTryAgain')}</Button>
            </>
          )}
          {phase === 'downloading' && <Button data-main onClick={s.close}>{t('updHide')}</Button>}
          {(phase === 'latest' || phase === 'checking') && <Button variant="primary" data-main onClick={s.close}>{t('done')}</Button>}
        </div>
      </div>
    </div>
  );
}

export function UpdateChip() {
  const t = useT();
  const { ready, phase, downloaded, total, open } = useUpdate();
  if (!ready && phase !== 'downloading') return null;
  const downloading = phase === 'downloading';
  const words = downloading ? t('updChipDownloading', { pct: String(updatePercent(downloaded, total, false)) }) : t('updChip', { v: ready?.version ?? '' });
  return (
    <button
      type="button" title={t('updChipHint')} aria-label={words} onClick={open} data-update-chip
      className={cx(
        'inline-flex items-center gap-1.5 h-10 px-3 [[data-compact]_&]:px-2.5 rounded-full text-sm font-semibold cursor-pointer num whitespace-nowrap',
        'bg-info-50 text-info-700 hover:bg-info-100',
      )}
    >
      {downloading ? <Loader2 size={18} className="animate-spin" /> : <ArrowUpCircle size={18} />}
      {/* Squeezed, the download keeps its per cent; a ready update its icon. */}
      <Squeezed full={words} short={downloading ? `${updatePercent(downloaded, total, false)}%` : ''} />
    </button>
  );
}
