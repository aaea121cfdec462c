// Reminding everyone who owes: one line each with its own send button, and,
// while automatic WhatsApp is on, one button that queues them all.
import { useEffect, useState } from 'react';
import { BellRing, Check, Send } from 'lucide-react';
import { errorText } from '../core/api';
import type { KhataRow } from '../core/contract';
import { shownAt } from '../core/days';
import { useLang, useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { Button } from '../core/ui';
import { useWaStatus } from '../core/wa';
import { KhataDialog } from './KhataDialog';
import { shortMoney } from './khata';
import { canMessage, useRemindAll } from './remind';

export function RemindAllDialog({ rows, onClose }: { rows: KhataRow[]; onClose: () => void }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const toast = useToasts((s) => s.show);
  const shop = useShop((s) => s.shop);
  const waOn = useWaStatus((s) => (s.status?.mode ?? 'off') !== 'off');
  const { rows: ordered, sent, queued, result, busy, queueAll, sendOne } = useRemindAll();
  const [opened, setOpened] = useState(false);

  useEffect(() => {
    useRemindAll.getState().open(rows, Date.now());
    setOpened(true);
  }, [rows]);

  if (!opened || !shop) return null;
  const left = ordered.filter((r) => !sent.has(r.id)).length;
  const fail = (e: unknown) => toast(errorText(e), 'error');

  return (
    <KhataDialog title={t('remindAll')} subtitle={queued.size > 0
      ? t('remindProgressQueued', { n: sent.size, total: ordered.length, q: queued.size })
      : t('remindProgress', { n: sent.size, total: ordered.length })} tone="green"
      icon={<BellRing size={20} />} onClose={onClose} width={520}>
      {waOn && (
        <div className="mb-3 rounded-xl border border-brand-200 bg-brand-50 p-3">
          {/* Once every reminder is queued the button has nothing left to do; the result says what was done. */}
          {left > 0 && (
            <Button className="w-full" variant="primary" disabled={busy}
              onClick={() => queueAll(t, shop, Date.now()).catch(fail)}>{t('waSendAllQueued', { n: left })}</Button>
          )}
          <p className="mt-2 text-sm text-ink-2" role="status">{result ?? t('waSendAllHint')}</p>
        </div>
      )}
      <ul className="mb-3 divide-y divide-line rounded-xl border border-line">
        {ordered.map((r) => {
          const done = sent.has(r.id);
          const can = canMessage(r.phone);
          return (
            <li key={r.id} className="flex items-center gap-3 px-3 py-2">
              <div className="min-w-0 flex-1">
                <div className="truncate font-semibold">{r.name || '—'}</div>
                <div className="text-xs text-ink-3">
                  {[shortMoney(r.balancePaise), t('daysAgo', { n: r.days }),
                    r.remindedAt > 0 ? t('lastReminded', { date: shownAt(r.remindedAt, 'dayMonth', lang) }) : ''].filter(Boolean).join(' · ')}
                </div>
              </div>
              <Button size="sm" variant={done ? 'ghost' : can ? 'secondary' : 'ghost'} disabled={done || !can}
                icon={done ? <Check size={16} /> : can ? <Send size={16} /> : undefined}
                onClick={() => sendOne(r, t, shop, Date.now()).catch(fail)}>
                {done ? t(queued.has(r.id) ? 'remindQueued' : 'sent') : can ? t('send') : t('noPhone')}
              </Button>
            </li>
          );
        })}
      </ul>
      <Button className="w-full" onClick={onClose}>{t('done')}</Button>
    </KhataDialog>
  );
}
