import { useLang } from '../core/i18n';

/** Shown until a language is chosen once: Hindi first, then English. */
export function LanguageChooser() {
  const setLang = useLang((s) => s.setLang);
  const choice = (lang: 'hi' | 'en', label: string, small: string) => (
    <button
      type="button"
      autoFocus={lang === 'hi'}
      onClick={() => setLang(lang)}
      className="flex-1 h-36 rounded-2xl border-2 border-line bg-surface hover:border-brand-500 hover:bg-brand-50 flex flex-col items-center justify-center gap-1 cursor-pointer"
    >
      <span className="text-3xl font-bold">{label}</span>
      <span className="text-sm text-ink-3">{small}</span>
    </button>
  );
  return (
    <main className="h-full flex items-center justify-center p-8 bg-canvas">
      <div className="w-full max-w-xl flex flex-col items-center gap-6 text-center">
        <img src="/logo.png" alt="Tavrelon" className="h-20" draggable={false} />
        <h1 className="text-2xl font-bold">अपनी भाषा चुनें · Choose your language</h1>
        <p className="text-ink-3">बाद में ऊपर से बदल सकते हैं · You can change it later</p>
        <div className="flex gap-4 w-full">
          {choice('hi', 'हिंदी', 'Hindi')}
          {choice('en', 'English', 'अंग्रेज़ी')}
        </div>
      </div>
    </main>
  );
}
