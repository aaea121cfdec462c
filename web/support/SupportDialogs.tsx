// The sync dialog (what waits for the cloud and why) and the help dialog
// (the support report, the data check and the way to send them).
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { AlertTriangle, CheckCircle2, CloudCheck, CloudUpload, LifeBuoy, RefreshCw, Search, Send } from 'lucide-react';
import { api, errorText, inShell } from '../core/api';
import { useAuth } from '../core/auth';
import type { AppInfo, SupportProblems } from '../core/contract';
import { shownAt } from '../core/days';
import { Dialog } from '../core/frame';
import { useT } from '../core/i18n';
import { formatMoney } from '../core/money';
import { useProblems, useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import {
  allUp, blockedText, diffText, kindKey, reportLink, runDataCheck, supportReport, syncHeadline, type DataCheck,
} from './support';
import { syncNow, useOnline, useSync, useSyncStatus } from '../core/sync';
import { Button, cx } from '../core/ui';
import { useUpdate } from '../core/update';
import { openChatLink } from '../core/lasting';

const dateOr = (ms: number) => (ms > 0 ? shownAt(ms, 'dayMonthTime') : '—');

function Heading({ icon, tone, children }: { icon: ReactNode; tone: string; children: ReactNode }) {
  return (
    <span className="inline-flex items-center gap-2.5">
      <span className={cx('inline-flex items-center justify-center w-9 h-9 rounded-xl shrink-0', tone)}>{icon}</span>
      {children}
    </span>
  );
}

export function SyncDialog({ onClose, onHelp }: { onClose: () => void; onHelp: () => void }) {
  const t = useT();
  const { status, load } = useSyncStatus(true);
  const { lastPullAt, lastPushAt, error, pulling } = useSync();
  const online = useOnline();
  const [asked, setAsked] = useState(false);
  // A round the loop started by itself (a tick, the window's focus) counts too.
  const running = asked || pulling;
  const head = syncHeadline(status, online);
  const up = allUp(status);

  const sync = async () => {
    setAsked(true);
    try {
      await syncNow();
      await load();
    } finally {
      setAsked(false);
    }
  };

  return (
    <Dialog
      title={t('syncTitle')}
      onClose={onClose}
      width="max-w-lg"
      heading={
        <Heading
          tone={up ? 'bg-brand-50 text-brand-700' : 'bg-info-50 text-info-700'}
          icon={up ? <CloudCheck size={20} /> : <CloudUpload size={20} />}
        >
          {t('syncTitle')}
        </Heading>
      }
    >
      <div className="flex flex-col gap-3">
        <p data-testid="sync-headline" className={cx('text-lg font-bold', head?.key === 'syncAllUp' && 'text-accent-600')}>
          {head ? t(head.key, { n: head.n }) : '…'}
        </p>
        {status?.blocked && <p className="text-amber-800 font-semibold">{blockedText(t, status.blocked)}</p>}
        <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm num">
          <dt className="text-ink-2">{t('syncLastUp')}</dt>
          <dd className="text-right font-semibold">{dateOr(lastPushAt)}</dd>
          <dt className="text-ink-2">{t('syncLastDown')}</dt>
          <dd className="text-right font-semibold">{dateOr(lastPullAt)}</dd>
        </dl>
        {status && status.waiting.length > 0 && (
          <ul className="max-h-[224px] overflow-y-auto flex flex-col gap-2">
            {status.waiting.map((w) => (
              <li key={w.kind} className="rounded-lg border border-line px-3 py-2 text-sm">
                <div className="flex justify-between gap-3 font-semibold">
                  <span>{t(kindKey(w.kind))}</span>
                  <span className="num">{w.count}</span>
                </div>
                {w.oldestMs > 0 && <div className="text-ink-3">{t('syncOldest', { when: shownAt(w.oldestMs, 'dayMonthTime') })}</div>}
                {w.attempts > 0 && (
                  <div className="text-danger-700 break-words">
                    {t('syncTries', { n: w.attempts }) + (w.lastError ? `: ${w.lastError}` : '')}
                  </div>
                )}
              </li>
            ))}
          </ul>
        )}
        {/* A failure that only repeats why uploads wait is said once. */}
        {error && !(status?.blocked && error === blockedText(t, status.blocked)) && (
          <p role="alert" className="text-danger-700 font-semibold break-words">{`${t('syncError')}: ${error}`}</p>
        )}
        <p className="text-sm text-ink-2">{t('syncSafe')}</p>
        <div className="flex justify-end gap-3">
          <Button icon={<LifeBuoy size={18} />} onClick={onHelp}>
            {t('help')}
          </Button>
          <Button
            variant="primary"
            icon={<RefreshCw size={18} className={cx(running && 'animate-spin')} />}
            disabled={running || !online}
            onClick={() => void sync()}
          >
            {running ? t('syncRunning') : t('syncNow')}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}

/** The outcome of a data check: the figures when all agree, else every difference. */
export function DataCheckResult({ check }: { check: DataCheck }) {
  const t = useT();
  if (check.diffs.length === 0) {
    return (
      <p role="status" className="flex items-start gap-2 text-brand-700 font-semibold">
        <CheckCircle2 size={18} className="shrink-0 mt-0.5" />
        {t('dataCheckOk', { bills: check.bills, amount: formatMoney(check.billsPaise), entries: check.entries, days: check.days })}
      </p>
    );
  }
  return (
    <div role="status" className="rounded-lg bg-amber-50 text-amber-800 px-3 py-2 text-sm">
      <p className="flex items-start gap-2 font-semibold">
        <AlertTriangle size={18} className="shrink-0" />
        {t('dataCheckDiffs', { n: check.diffs.length, days: check.days })}
      </p>
      <ul className="max-h-[18vh] overflow-y-auto my-1.5 pl-6 list-disc" data-testid="check-diffs">
        {check.diffs.map((d, i) => (
          <li key={i}>{diffText(t, d)}</li>
        ))}
      </ul>
      <p>{t('dataCheckHint')}</p>
    </div>
  );
}

export function HelpDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const { uid, phone, deviceCode } = useAuth();
  const { chainBroken, errors } = useProblems();
  const { lastPullAt, lastPushAt } = useSync();
  const { channel, ready } = useUpdate();
  const { status } = useSyncStatus(inShell);
  const online = useOnline();
  const [support, setSupport] = useState<SupportProblems | null>(null);
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [check, setCheck] = useState<DataCheck | null>(null);
  const [checking, setChecking] = useState(false);
  const [checkError, setCheckError] = useState('');

  const readSupport = useCallback(() => api.supportProblems().then(setSupport, () => {}), []);
  useEffect(() => {
    if (!inShell) return;
    void readSupport();
    api.appInfo().then(setInfo, () => {});
  }, [readSupport]);

  const problems = inShell ? (support?.problems ?? []) : errors;
  const crashes = inShell ? (support?.crashes ?? []) : [];
  const lines = supportReport({
    info,
    shopName: shop?.name ?? '',
    phone,
    deviceCode: deviceCode || shop?.deviceCode || '',
    userAgent: navigator.userAgent,
    platform: (navigator as Navigator & { userAgentData?: { platform?: string } }).userAgentData?.platform || navigator.platform,
    lastPullAt,
    lastPushAt,
    status,
    channel,
    readyVersion: ready?.version ?? null,
    chainBroken,
    check,
    problems,
    crashes,
  });

  const runCheck = async () => {
    if (!uid) return;
    setCheckError('');
    setChecking(true);
    try {
      await syncNow();
      setCheck(await runDataCheck(uid, 7));
    } catch (e) {
      setCheckError(errorText(e));
    } finally {
      setChecking(false);
    }
  };
  const send = () => openChatLink(reportLink(lines)).catch((e: unknown) => useToasts.getState().show(errorText(e), 'error'));
  const clear = () => api.clearProblems().then(readSupport, () => {});

  return (
    <Dialog
      title={t('help')}
      onClose={onClose}
      wide
      heading={
        <Heading tone="bg-accent-50 text-accent-600" icon={<LifeBuoy size={20} />}>
          {t('help')}
        </Heading>
      }
    >
      <div className="flex flex-col gap-3">
        <p className="text-ink-2">{t('helpText')}</p>
        {/* Written in English for support, whatever the screen's language. */}
        <pre
          lang="en"
          data-testid="support-report"
          className="max-h-[30vh] overflow-y-auto rounded-lg bg-canvas px-3 py-2 font-mono text-xs leading-relaxed whitespace-pre-wrap break-words"
        >
          {lines.join('\n')}
        </pre>
        {inShell && uid && (
          <div className="flex flex-col gap-2">
            <Button className="self-start" icon={<Search size={18} />} disabled={checking || !online} onClick={() => void runCheck()}>
              {checking ? t('dataChecking') : t('dataCheck')}
            </Button>
            {checkError && <p role="alert" className="text-danger-700 font-semibold break-words">{t('dataCheckFailed', { error: checkError })}</p>}
            {check && <DataCheckResult check={check} />}
          </div>
        )}
        <div className="flex items-center justify-between gap-3">
          {inShell && (problems.length > 0 || crashes.length > 0) ? (
            <button type="button" className="text-sm text-info-700 underline cursor-pointer" onClick={() => void clear()}>
              {t('helpClear')}
            </button>
          ) : (
            <span />
          )}
          <Button variant="primary" icon={<Send size={18} />} onClick={() => void send()}>
            {t('sendWhatsApp')}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
