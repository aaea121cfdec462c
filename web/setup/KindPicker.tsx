// The kind-of-shop picker and the card of a kind fixed with the account.
import type { LucideIcon } from 'lucide-react';
import {
  Apple, Cake, Footprints, Gift, Hammer, Pill, Scissors, Shirt, ShoppingBasket, Smartphone, Stethoscope, Store,
  UtensilsCrossed,
} from 'lucide-react';
import { useT } from '../core/i18n';
import { cx } from '../core/ui';
import { kindEntry, pickerKinds } from './kinds';

export const KIND_ICONS: Record<string, LucideIcon> = {
  kirana: Store, grocery: ShoppingBasket, clothes: Shirt, footwear: Footprints, medical: Pill, electronics: Smartphone,
  hardware: Hammer, stationery: Gift, bakery: Cake, fruits: Apple, salon: Scissors, clinic: Stethoscope,
  restaurant: UtensilsCrossed,
};

export function KindPicker({
  value, onPick, label, disabled,
}: { value: string | null; onPick: (kind: string) => void; label?: string; disabled?: boolean }) {
  const t = useT();
  const kinds = pickerKinds(value);
  return (
    <div role="radiogroup" aria-label={label} className={cx('grid gap-2', kinds.length > 3 ? 'grid-cols-4' : 'grid-cols-3')}>
      {kinds.map((k) => {
        const Icon = KIND_ICONS[k.id] ?? Store;
        const soon = k.shown === 'soon';
        const on = !soon && k.id === value;
        return (
          <button
            key={k.id} type="button" role="radio" aria-checked={on} disabled={soon || disabled}
            onClick={() => onPick(k.id)}
            className={cx(
              'min-h-13 rounded-xl border-2 px-2 py-1.5 flex items-center gap-2 text-left text-sm font-semibold min-w-0',
              soon && 'border-dashed border-line-strong text-ink-3 opacity-60 cursor-not-allowed',
              !soon && (on ? 'border-brand-600 bg-brand-50 text-brand-800' : 'border-line bg-surface text-ink hover:bg-canvas cursor-pointer'),
            )}
          >
            <Icon size={22} className="shrink-0" aria-hidden="true" />
            <span className="flex flex-col min-w-0 leading-tight">
              <span className="break-words">{t(k.label)}</span>
              {soon && <span className="text-xs font-normal">{t('comingSoon')}</span>}
            </span>
          </button>
        );
      })}
    </div>
  );
}

export function FixedKindCard({ kind }: { kind: string | null | undefined }) {
  const t = useT();
  const k = kindEntry(kind);
  const Icon = KIND_ICONS[k.id] ?? Store;
  return (
    <div className="rounded-xl border border-line bg-canvas p-3 flex flex-col gap-1">
      <div className="flex items-center gap-2 font-semibold text-ink">
        <Icon size={22} aria-hidden="true" />
        {t(k.label)}
      </div>
      <p className="text-sm text-ink-3">{t('bizKindFixed')}</p>
    </div>
  );
}
