// The outbox list with its actions, the dialog the header chip opens, and the
// tracker line that follows one message from the counter until it is sent.
import { useCallback, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { Ban, CheckCircle2, Clock, Image as ImageIcon, Link2Off, Loader2, RotateCcw, Send, X, XCircle } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useModal } from '../core/modal';
import type { QueuedMessage } from '../core/contract';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { listen } from '../core/shell';
import { useWaStatus } from '../core/wa';
import { Button, cx } from '../core/ui';
import { FILTERS, STATUS_TONE, TONE_CLASS, firstLine, rowActions, rowWhen, trackLine, type RowAction, type TrackLine } from './rules';
import { storedNote } from '../core/notes';

/** Calls `fn` now, every `ms` and on each of the events, until unmounted. */
export function useEvery(fn: () => void, ms: number, events: string[]): void {
  const latest = useRef(fn);
  latest.current = fn;
  const key = events.join(' ');
  useEffect(() => {
    const run = () => latest.current();
    run();
    const id = setInterval(run, ms);
    const stops = key.split(' ').filter(Boolean).map((ev) => listen(ev, run).catch(() => () => {}));
    return () => {
      clearInterval(id);
      stops.forEach((p) => void p.then((stop) => stop()));
    };
  }, [ms, key]);
}

function Badge({ status }: { status: string }) {
  const t = useT();
  return (
    <span className={cx('text-xs font-semibold rounded-md px-2 py-0.5 whitespace-nowrap', TONE_CLASS[STATUS_TONE[status] ?? 'neutral'])}>
      {t(`waSt_${status}`)}
    </span>
  );
}

const ACTION_KEY: Record<RowAction, string> = { now: 'waSendNow', retry: 'waRetry', cancel: 'waCancelMsg' };

export function WaOutboxList({ initial = '' }: { initial?: string }) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const [filter, setFilter] = useState(initial);
  const [rows, setRows] = useState<QueuedMessage[]>([]);
  const reload = useCallback(() => {
    api.waQueue(filter, 300).then((r) => setRows(r ?? []), () => setRows([]));
    void useWaStatus.getState().refresh();
  }, [filter]);
  useEvery(reload, 4000, ['wa-queue']);

  const act = async (m: QueuedMessage, action: RowAction) => {
    try {
      await api.waQueueAction(m.id, action);
      if (action === 'now') toast(t('waSendNowToast'));
      reload();
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };
  const now = Date.now();
  return (
    <div className="flex flex-col gap-3 min-h-0 h-full" data-testid="wa-outbox">
      <div role="radiogroup" aria-label={t('waOutbox')} className="flex flex-wrap gap-2">
        {FILTERS.map((f) => (
          <button key={f.value} type="button" role="radio" aria-checked={filter === f.value} onClick={() => setFilter(f.value)}
            className={cx('h-9 px-3 rounded-lg border text-sm font-semibold cursor-pointer',
              filter === f.value ? 'border-brand-600 bg-brand-50 text-brand-800' : 'border-line text-ink-2 hover:bg-canvas')}>
            {t(f.key)}
          </button>
        ))}
      </div>
      <div className="flex-1 min-h-0 overflow-y-auto">
        {rows.length === 0 ? (
          <p className="text-ink-3 text-center py-10">{t('waOutboxEmpty')}</p>
        ) : (
          <ul className="flex flex-col divide-y divide-line">
            {rows.map((m) => (
              <li key={m.id} data-wa-id={m.id} className="flex items-start gap-3 py-2.5">
                <div className="flex-1 min-w-0">
                  <div className="flex items-center gap-2 flex-wrap text-sm">
                    <span className="font-semibold truncate">{m.customerName || `+${m.phone}`}</span>
                    {m.customerName && <span className="text-ink-3 num">+{m.phone}</span>}
                    <span className="text-ink-2">{t(`waKind_${m.kind}`) || m.kind}</span>
                    {m.hasImage && <ImageIcon size={14} className="text-ink-3" aria-label={t('waPicture')} />}
                    {m.urgent && <span className="text-xs text-amber-700">{t('waUrgent')}</span>}
                  </div>
                  <div className="text-sm text-ink-2 truncate">{firstLine(storedNote(t, m.body))}</div>
                  <div className="text-xs text-ink-3">
                    {rowWhen(t, m, now)}
                    {m.lastError && <span className="text-danger-600">{` · ${storedNote(t, m.lastError)}`}</span>}
                  </div>
                </div>
                <div className="flex items-center gap-1.5 shrink-0">
                  <Badge status={m.status} />
                  {rowActions(m, now).map((a) => a === 'cancel' ? (
                    <button key={a} type="button" aria-label={t('waCancelMsg')} title={t('waCancelMsg')} onClick={() => void act(m, a)}
                      className="p-1.5 rounded-lg text-ink-3 hover:bg-danger-50 hover:text-danger-600 cursor-pointer">
                      <Ban size={16} />
                    </button>
                  ) : (
                    <Button key={a} size="sm" icon={a === 'now' ? <Send size={14} /> : <RotateCcw size={14} />} onClick={() => void act(m, a)}>
                      {t(ACTION_KEY[a])}
                    </Button>
                  ))}
                </div>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}

/** Today's numbers of the stored status, as the outbox and the WhatsApp screen head them. */
export function usageText(t: ReturnType<typeof useT>, status: NonNullable<ReturnType<typeof useWaStatus.getState>['status']>): string {
  const parts = [t('waTodayUsage', { sent: status.stats.sentToday, limit: status.limitToday }), t('waWaiting', { n: status.stats.queued })];
  if (status.paused) parts.push(t('waPausedShort'));
  return parts.join(' · ');
}

export function WaOutboxDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  const status = useWaStatus((s) => s.status);
  const box = useRef<HTMLDivElement>(null);
  useModal(box, onClose);
  return createPortal(
    <div className="fixed inset-0 z-50 bg-ink/40 flex items-center justify-center p-6 animate-fade-in"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}>
      <div ref={box} tabIndex={-1} role="dialog" aria-modal="true" aria-label={t('waOutbox')}
        className="bg-surface rounded-2xl shadow-pop p-5 w-full max-w-3xl h-[80vh] flex flex-col gap-3 outline-none animate-pop-in">
        <div className="flex items-center gap-3">
          <h2 className="text-lg font-bold">{t('waOutbox')}</h2>
          {status && <span className="text-sm text-ink-2 num">{usageText(t, status)}</span>}
          <button type="button" aria-label={t('cancel')} onClick={onClose} className="ml-auto text-ink-3 hover:text-ink p-1 rounded-lg cursor-pointer">
            <X size={20} />
          </button>
        </div>
        <div className="flex-1 min-h-0">
          <WaOutboxList />
        </div>
      </div>
    </div>,
    document.body,
  );
}

const TRACK_ICON: Record<TrackLine['icon'], React.ReactNode> = {
  sent: <CheckCircle2 size={16} />,
  failed: <XCircle size={16} />,
  cancelled: <Ban size={16} />,
  spin: <Loader2 size={16} className="animate-spin" />,
  link: <Link2Off size={16} />,
  clock: <Clock size={16} />,
};

const OVER = ['sent', 'failed', 'skipped', 'cancelled'];

export function WaMessageTracker({ id }: { id: number }) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const status = useWaStatus((s) => s.status);
  const [m, setM] = useState<QueuedMessage | null>(null);
  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const ask = () => {
      api.waMessage(id).then((r) => r ?? null, () => null).then((r) => {
        if (!live) return;
        setM(r);
        if (!r || !OVER.includes(r.status)) timer = setTimeout(ask, 2000);
      });
    };
    ask();
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [id]);
  const line = trackLine(t, m, status, Date.now());
  if (!m || !line) return null;
  const hurry = async () => {
    try {
      await api.waQueueAction(id, 'now');
      setM({ ...m, notBefore: 0, urgent: true });
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };
  return (
    <div data-testid="wa-tracker" className={cx('inline-flex items-center gap-2 rounded-lg px-2.5 py-1.5 text-sm font-semibold', TONE_CLASS[line.tone])}>
      {TRACK_ICON[line.icon]}
      <span>{line.text}</span>
      {line.sendNow && <Button size="sm" onClick={() => void hurry()}>{t('waSendNow')}</Button>}
    </div>
  );
}
