// The stand-ins of the layout's screens, loaded together as this group's chunk.
import { Suspense } from 'react';
import { useT } from '../core/i18n';
import { settingsSections } from '../core/registry';
import { Placeholder } from './Placeholder';

export function StandIn({ label, scanTarget }: { label: string; scanTarget?: boolean }) {
  const t = useT();
  return <Placeholder title={t(label)} scanTarget={scanTarget} />;
}

/** The settings screen until it is built: the sections the groups registered. */
export function SettingsStandIn() {
  const t = useT();
  return (
    <Placeholder title={t('navSettings')}>
      {settingsSections().map((s) => (
        <Suspense key={s.id} fallback={null}>
          <s.view />
        </Suspense>
      ))}
    </Placeholder>
  );
}
