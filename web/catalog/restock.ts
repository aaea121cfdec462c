// What to order of a low item, and the order list the owner shares.
import { formatQty } from '../core/money';
import type { Translator } from '../core/i18n';
import { shownAt } from '../core/days';

/** Up to twice the alert level; loose goods by the half kilo or litre, the rest by the piece. */
export function suggestOrderQty(stock: number, minStockAlert: number, unit: string): number {
  const level = Math.max(1, minStockAlert);
  const target = Math.max(level, 2 * level - Math.max(0, stock));
  const u = unit.trim().toLowerCase();
  const loose = u.startsWith('kg') || u.startsWith('ltr') || u.startsWith('lit') || u === 'l';
  return loose ? Math.ceil(target * 2) / 2 : Math.ceil(target);
}

export interface RestockItem {
  name: string;
  variant: string;
  stock: number;
  unit: string;
  minStockAlert: number;
}

export function restockMessage(t: Translator, shopName: string, items: RestockItem[], now = new Date()): string {
  const lines: string[] = [];
  if (shopName.trim()) lines.push(shopName.trim());
  lines.push(t('restockHead', { date: shownAt(now, 'ddMonthYear') }), '');
  for (const it of items) {
    lines.push(
      t('restockLine', {
        name: [it.name, it.variant].filter(Boolean).join(' '),
        left: `${formatQty(Math.max(0, it.stock))} ${it.unit}`,
        order: `${formatQty(suggestOrderQty(it.stock, it.minStockAlert, it.unit))} ${it.unit}`,
      }),
    );
  }
  return lines.join('\n');
}
