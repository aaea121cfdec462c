// The header's assistant button: opens the panel, and closes it when open.
import { useState } from 'react';
import { Sparkles } from 'lucide-react';
import { useT } from '../core/i18n';
import type { HeaderItemProps } from '../core/registry';
import { WIDE_ONLY, cx } from '../core/ui';
import { AskPanel } from './AskPanel';

export function AskButton({ onNavigate }: HeaderItemProps) {
  const t = useT();
  const [open, setOpen] = useState(false);
  return (
    <>
      <button
        type="button"
        title={t('askTitle')}
        aria-label={t('askTitle')}
        onClick={() => setOpen((o) => !o)}
        className={cx(
          'inline-flex items-center gap-1.5 h-10 px-2.5 min-[1440px]:px-3 rounded-xl text-sm font-semibold cursor-pointer',
          open ? 'bg-violet-100 text-violet-800' : 'bg-violet-50 text-violet-800 hover:bg-violet-100',
        )}
      >
        <Sparkles size={18} />
        <span className={WIDE_ONLY}>{t('askShort')}</span>
      </button>
      {open && <AskPanel onClose={() => setOpen(false)} onOpen={onNavigate} />}
    </>
  );
}
