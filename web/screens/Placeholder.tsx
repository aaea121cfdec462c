import type { ReactNode } from 'react';
import { Construction } from 'lucide-react';
import { useT } from '../core/i18n';

/** Stands in for a screen that is not built yet. */
export function Placeholder({ title, scanTarget, children }: { title: string; scanTarget?: boolean; children?: ReactNode }) {
  const t = useT();
  return (
    <div className="h-full flex flex-col items-center justify-center gap-3 text-center p-8" data-screen={title}>
      <Construction size={40} className="text-ink-3" />
      <h1 className="text-2xl font-bold">{title}</h1>
      <p className="text-ink-2">{t('comingSoonText')}</p>
      {children}
      {scanTarget && <input data-scan-target aria-label={title} className="sr-only" />}
    </div>
  );
}
