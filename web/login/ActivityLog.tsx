// The activity log page of the settings: who did what at the counter, newest
// first, with the state of the bills' records.
import { useEffect, useState } from 'react';
import { ShieldAlert, ShieldCheck } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { AuditEntry } from '../core/contract';
import { shownAt } from '../core/days';
import { useT } from '../core/i18n';
import { useProblems, useToasts } from '../core/problems';
import { Button } from '../core/ui';
import { ACTIVITY_PAGE, activityLine, withPage } from './activity';

const page = (offset: number) => api.auditLog(ACTIVITY_PAGE, offset) as Promise<AuditEntry[]>;

export function ActivityLogSection() {
  const t = useT();
  const chainBroken = useProblems((s) => s.chainBroken);
  const [rows, setRows] = useState<AuditEntry[] | null>(null);
  const [more, setMore] = useState(false);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    page(0).then(
      (first) => {
        if (!live) return;
        const next = withPage([], first);
        setRows(next.rows);
        setMore(next.more);
      },
      () => live && setRows([]),
    );
    return () => {
      live = false;
    };
  }, []);
  const loadMore = async () => {
    if (!rows || busy) return;
    setBusy(true);
    try {
      const next = withPage(rows, await page(rows.length));
      setRows(next.rows);
      setMore(next.more);
    } catch (e) {
      useToasts.getState().show(errorText(e), 'error');
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="flex flex-col gap-4 min-w-0">
      {chainBroken === null ? (
        <p className="flex items-center gap-2 text-sm text-ink-2">
          <ShieldCheck size={18} className="shrink-0 text-brand-600" aria-hidden="true" />
          {t('actChainOk')}
        </p>
      ) : (
        <p role="alert" className="flex items-center gap-2 text-sm font-semibold text-danger-600">
          <ShieldAlert size={18} className="shrink-0" aria-hidden="true" />
          {t('chainBroken', { n: chainBroken })}
        </p>
      )}
      {rows !== null && rows.length === 0 && <p className="text-ink-3">{t('actNone')}</p>}
      {rows !== null && rows.length > 0 && (
        <table className="w-full text-sm">
          <thead>
            <tr className="text-left text-ink-3 border-b border-line">
              <th scope="col" className="py-2 pr-3 font-semibold">{t('actWhen')}</th>
              <th scope="col" className="py-2 pr-3 font-semibold">{t('actWhat')}</th>
              <th scope="col" className="py-2 pr-3 font-semibold">{t('actWho')}</th>
              <th scope="col" className="py-2 font-semibold">{t('actDetails')}</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => {
              const line = activityLine(r, t);
              return (
                <tr key={r.id} className="border-b border-line align-top">
                  <td className="py-2 pr-3 whitespace-nowrap num text-ink-2">
                    {shownAt(line.timestamp, 'dayMonthYear')}
                    <br />
                    {shownAt(line.timestamp, 'time')}
                  </td>
                  <td className="py-2 pr-3 font-semibold text-ink">{line.what}</td>
                  <td className="py-2 pr-3 text-ink-2">{line.who || '—'}</td>
                  <td className="py-2 text-ink-2 break-words">{line.details}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {more && (
        <div>
          <Button onClick={() => void loadMore()} disabled={busy}>{t('actMore')}</Button>
        </div>
      )}
    </div>
  );
}
