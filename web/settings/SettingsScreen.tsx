// The settings screen: the pages every group registered, in their page groups
// on the left, and the chosen page on the right.
import { Suspense, useEffect, useState } from 'react';
import { Settings } from 'lucide-react';
import { useT } from '../core/i18n';
import { registeredGroups, settingsSections, type SettingsSection } from '../core/registry';
import { useShop } from '../core/shop';
import { Card, cx } from '../core/ui';
import { useDevices } from '../setup/devices';
import { initialPage, PAGE_KEY, pageShown } from './rules';

export const PAGE_GROUPS = ['setGroupShop', 'setGroupDevices', 'setGroupSelling', 'setGroupStaff', 'setGroupApp'];

function storedPage(): string | null {
  try {
    return localStorage.getItem(PAGE_KEY);
  } catch {
    return null;
  }
}

function grouped(sections: SettingsSection[]): { group: string; pages: SettingsSection[] }[] {
  const names = [...PAGE_GROUPS, ...sections.map((s) => s.group ?? '').filter((g) => !PAGE_GROUPS.includes(g))];
  return [...new Set(names)]
    .map((group) => ({ group, pages: sections.filter((s) => (s.group ?? '') === group) }))
    .filter((g) => g.pages.length > 0);
}

export function SettingsScreen() {
  const t = useT();
  // Module switches change which pages are offered.
  useShop((s) => s.shop);
  const visible = settingsSections();
  const known = registeredGroups().flatMap((g) => g.settings ?? []).map((s) => s.id);
  const [current, setCurrent] = useState(() => initialPage(known, storedPage()));
  const load = useDevices((s) => s.load);
  useEffect(() => {
    void load(true);
  }, [load]);
  const choose = (id: string) => {
    setCurrent(id);
    try {
      localStorage.setItem(PAGE_KEY, id);
    } catch {
      // the page is remembered for this visit only
    }
  };
  const shownId = pageShown(current, visible.map((s) => s.id));
  const page = visible.find((s) => s.id === shownId);
  const Icon = page?.icon ?? Settings;
  return (
    <div className="h-full flex min-h-0">
      <nav aria-label={t('navSettings')} className="w-60 shrink-0 border-r border-line bg-surface overflow-y-auto p-3 flex flex-col gap-4">
        {grouped(visible).map(({ group, pages }) => (
          <div key={group} className="flex flex-col gap-0.5">
            {group && <div className="px-2 pb-1 text-xs font-bold uppercase tracking-wide text-ink-3">{t(group)}</div>}
            {pages.map((s) => {
              const PageIcon = s.icon ?? Settings;
              const on = s.id === shownId;
              return (
                <button
                  key={s.id} type="button" aria-current={on ? 'page' : undefined} onClick={() => choose(s.id)}
                  className={cx(
                    'flex items-center gap-2 rounded-lg px-2 py-2 text-left text-sm font-semibold cursor-pointer min-w-0',
                    on ? 'bg-brand-50 text-brand-800' : 'text-ink-2 hover:bg-canvas',
                  )}
                >
                  <PageIcon size={18} className="shrink-0" aria-hidden="true" />
                  <span className="min-w-0 break-words">{t(s.label)}</span>
                </button>
              );
            })}
          </div>
        ))}
      </nav>
      <section className="flex-1 min-w-0 overflow-y-auto p-6">
        {page && (
          <>
            <h2 className="flex items-center gap-2 text-xl font-bold mb-4">
              <Icon size={24} className="text-brand-600" aria-hidden="true" />
              {t(page.label)}
            </h2>
            <Card className="p-5 max-w-4xl">
              <Suspense fallback={null}>
                <page.view />
              </Suspense>
            </Card>
          </>
        )}
      </section>
    </div>
  );
}
