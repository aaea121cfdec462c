// The lasting notice of lasting.ts, closed by its button, Enter or Escape.
import { useRef, useState } from 'react';
import { Copy, FolderOpen } from 'lucide-react';
import { Dialog } from './frame';
import { useT } from './i18n';
import { linkNumber, splitPath, useLasting } from './lasting';
import { coreMessage } from './notes';
import { Button, inputClass, sentence } from './ui';

export function LastingNoticeView() {
  const t = useT();
  const notice = useLasting((s) => s.notice);
  const close = useLasting((s) => s.close);
  const ok = useRef<HTMLButtonElement>(null);
  const [copied, setCopied] = useState(false);
  if (!notice) return null;
  const done = () => {
    setCopied(false);
    close();
  };
  if (notice.kind === 'files') {
    return (
      <Dialog title={t('fileSavedTitle')} onClose={done} initialFocus={ok}>
        <p className="text-sm text-ink-2 mb-2">{t('fileSavedIn')}</p>
        <ul className="flex flex-col gap-2 mb-5">
          {notice.paths.map((p) => {
            const { folder, name } = splitPath(p);
            return (
              <li key={p} className="rounded-xl bg-canvas px-3 py-2 text-sm break-all">
                <span className="flex items-start gap-2"><FolderOpen size={16} className="shrink-0 mt-0.5 text-brand-600" aria-hidden />{folder}</span>
                <span className="font-semibold pl-6 block">{name}</span>
              </li>
            );
          })}
        </ul>
        <Button ref={ok} variant="primary" className="w-full" onClick={done}>{t('okGotIt')}</Button>
      </Dialog>
    );
  }
  const number = linkNumber(notice.url);
  const copy = () => {
    void navigator.clipboard?.writeText(notice.url).then(() => setCopied(true), () => setCopied(false));
  };
  return (
    <Dialog title={t('linkFailedTitle')} onClose={done} initialFocus={ok}>
      <p className="text-sm text-danger-600 mb-2 break-words">{sentence(coreMessage(t, notice.why))}</p>
      <p className="text-sm text-ink-2 mb-4">{t('linkFailedHint')}</p>
      {number && (
        <p className="mb-3 text-sm">
          {t('linkNumber')}: <span className="font-semibold tabular-nums select-all" data-testid="link-number">{number}</span>
        </p>
      )}
      <input readOnly aria-label={t('linkLabel')} value={notice.url} onFocus={(e) => e.target.select()} className={`${inputClass} mb-4 text-sm`} />
      <div className="flex gap-3">
        <Button className="flex-1" icon={<Copy size={16} />} onClick={copy}>{copied ? t('linkCopied') : t('linkCopy')}</Button>
        <Button ref={ok} variant="primary" className="flex-1" onClick={done}>{t('okGotIt')}</Button>
      </div>
    </Dialog>
  );
}
