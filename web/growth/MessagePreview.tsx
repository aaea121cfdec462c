import { shownAt } from '../core/days';
import { useLang, useT } from '../core/i18n';

/** The message as a chat bubble, with the STOP line the queue adds. */
export function MessagePreview({ text, footer }: { text: string; footer: boolean }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  return (
    <div className="rounded-xl bg-[#e5ddd5] p-3 min-h-[8rem]" data-preview="">
      <div className="ml-auto max-w-[92%] rounded-lg rounded-tr-none bg-[#dcf8c6] px-3 py-2 text-sm shadow-sm break-words">
        {text
          ? <div className="whitespace-pre-wrap text-ink">{text}</div>
          : <div className="text-ink-3">{t('campEmptyMessage')}</div>}
        {footer && <div className="mt-1 italic text-ink-3" data-stop="">{t('campStopLine')}</div>}
        <div className="mt-1 text-right text-[11px] text-ink-3">{shownAt(Date.now(), 'time', lang)}</div>
      </div>
    </div>
  );
}
