// The automations tab: a card per automation in three sections, and joining by QR.
import { useEffect, useState } from 'react';
import { Loader2, TriangleAlert } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { Automation, WaSettings } from '../core/contract';
import { useT } from '../core/i18n';
import { AutomationCard } from './AutomationCard';
import { SECTIONS } from './automation';
import { JoinCard } from './JoinCard';

export function footerWanted(wa: WaSettings | null): boolean {
  return !!wa && wa.mode !== 'cloud' && (wa.mode === 'webjs' ? wa.webjs : wa.linked).stopFooter;
}

function Notice({ text }: { text: string }) {
  return <div className="rounded-lg bg-accent-50 text-accent-600 p-3 flex gap-2 items-start"><TriangleAlert size={18} className="shrink-0 mt-0.5" />{text}</div>;
}

export function AutomationsScreen() {
  const t = useT();
  const [list, setList] = useState<Automation[] | null>(null);
  const [wa, setWa] = useState<WaSettings | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    api.automationsGet().then((l) => { if (live) setList(l ?? []); }, (e) => { if (live) setError(errorText(e)); });
    api.waSettings().then((w) => { if (live) setWa(w); }, () => undefined);
    return () => { live = false; };
  }, []);

  if (error) return <div className="rounded-lg bg-danger-50 text-danger-700 p-3">{error}</div>;
  if (!list) return <div className="flex items-center gap-2 text-ink-3"><Loader2 className="animate-spin" size={18} />{t('growLoading')}</div>;
  const footer = footerWanted(wa);
  const saved = (a: Automation) => setList((l) => (l ?? []).map((x) => (x.kind === a.kind ? a : x)));
  return (
    <div className="flex flex-col gap-5" data-tab="automations">
      <div>
        <h2 className="text-xl font-bold">{t('autoTitle')}</h2>
        <p className="text-ink-3 text-sm">{t('autoSubtitle')}</p>
      </div>
      {wa && (wa.mode === 'off' || wa.paused) && <Notice text={t(wa.mode === 'off' ? 'autoWaOff' : 'autoWaPaused')} />}
      {wa?.mode === 'cloud' && <Notice text={t('autoCloudCost')} />}
      {SECTIONS.map((s) => (
        <section key={s.title} className="flex flex-col gap-3">
          <div>
            <h3 className="text-lg font-bold">{t(s.title)}</h3>
            <p className="text-sm text-ink-3">{t(s.text)}</p>
          </div>
          <div className="grid grid-cols-1 lg:grid-cols-2 2xl:grid-cols-3 gap-3 items-start">
            {s.kinds.map((k) => list.find((a) => a.kind === k)).filter((a): a is Automation => !!a).map((a) => (
              <AutomationCard key={a.kind} automation={a} footerWanted={footer} repliesNotRead={wa?.mode === 'cloud'} onSaved={saved} />
            ))}
            {s.join && <JoinCard wa={wa} />}
          </div>
        </section>
      ))}
    </div>
  );
}
