// The layout's current screen, drawn from the entry its group registered.
import { Suspense } from 'react';
import { screenEntries, type ScreenKey } from './registry';

export function Screen({ screen, onNavigate }: { screen: ScreenKey; onNavigate: (key: ScreenKey) => void }) {
  const entry = screenEntries().find((e) => e.key === screen);
  if (!entry) return null;
  const View = entry.view;
  return (
    <Suspense fallback={null}>
      <View onNavigate={onNavigate} />
    </Suspense>
  );
}
