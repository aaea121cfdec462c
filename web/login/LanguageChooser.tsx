import { Languages } from 'lucide-react';
import { useLang, useT } from '../core/i18n';
import { Card } from '../core/ui';

/** Shown until a language is chosen once: Hindi first, then English. */
export function LanguageChooser() {
  const t = useT();
  const setLang = useLang((s) => s.setLang);
  return (
    <div className="h-full flex items-center justify-center p-8">
      <Card className="w-full max-w-xl p-10 flex flex-col items-center gap-6">
        <img src="/logo.png" alt="Tavrelon" className="h-20" draggable={false} />
        <div className="flex items-center gap-2 text-2xl font-bold">
          <Languages className="text-brand-600" />
          भाषा चुनें · {t('chooseLanguage')}
        </div>
        <div className="grid grid-cols-2 gap-4 w-full">
          <button
            type="button"
            onClick={() => setLang('hi')}
            className="h-32 rounded-2xl border-2 border-line hover:border-brand-500 hover:bg-brand-50 text-3xl font-bold cursor-pointer"
          >
            हिंदी
          </button>
          <button
            type="button"
            onClick={() => setLang('en')}
            className="h-32 rounded-2xl border-2 border-line hover:border-brand-500 hover:bg-brand-50 text-3xl font-bold cursor-pointer"
          >
            English
          </button>
        </div>
        <p className="text-ink-3 text-sm">{t('chooseLanguageHint')}</p>
      </Card>
    </div>
  );
}
