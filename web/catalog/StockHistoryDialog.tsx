// One item's stock movements, newest first as the core answers them.
import { useEffect, useState } from 'react';
import { api } from '../core/api';
import { useT } from '../core/i18n';
import { unitText } from '../core/notes';
import { formatQty } from '../core/money';
import { cx } from '../core/ui';
import type { StockEntry } from './types';
import { Modal } from './widgets';
import { shownAt } from '../core/days';

const REASONS: Record<string, string> = {
  SALE: 'mvSale', BILL_EDIT: 'mvBillEdit', BILL_DELETE: 'mvBillDelete', RESTOCK: 'mvRestock', MANUAL: 'mvManual',
  PURCHASE: 'mvPurchase', PURCHASE_EDIT: 'mvPurchaseEdit', PURCHASE_DELETE: 'mvPurchaseDelete',
  PURCHASE_RETURN: 'mvPurchaseReturn', REMOTE: 'mvRemote', RETURN: 'mvReturn',
};


export function StockHistoryDialog({ product, onClose }: {
  product: { id: number; name: string; variant: string; unit: string };
  onClose: () => void;
}) {
  const t = useT();
  const [entries, setEntries] = useState<StockEntry[] | null>(null);
  useEffect(() => {
    api.stockHistory(product.id).then(setEntries, () => setEntries([]));
  }, [product.id]);
  const title = t('stockHistoryOf', { name: [product.name, product.variant].filter(Boolean).join(' ') });
  return (
    <Modal title={title} label={title} onClose={onClose} width={520}>
      {entries && entries.length === 0 && <p className="text-ink-3 text-center py-6">{t('noStockHistory')}</p>}
      <ul className="flex flex-col">
        {(entries ?? []).map((e, i) => {
          const key = REASONS[e.reason];
          const reason = key ? t(key, { no: e.billLabel || '—' }) : e.reason;
          return (
            <li key={i} data-testid="movement" className="flex items-center gap-3 py-2 border-b border-line last:border-0">
              <div className="flex-1 min-w-0">
                <div className="font-semibold break-words">{e.note ? `${reason} · ${e.note}` : reason}</div>
                <div className="text-xs text-ink-3">{`${shownAt(e.timestamp, 'dayMonthTime')} · ${t('balanceQty', { n: `${formatQty(e.balanceAfter)} ${unitText(product.unit, t)}` })}`}</div>
              </div>
              <span className={cx('font-bold tabular-nums shrink-0', e.change >= 0 ? 'text-brand-700' : 'text-danger-600')}>
                {`${e.change >= 0 ? '+' : '\u2212'}${formatQty(Math.abs(e.change))}`}
              </span>
            </li>
          );
        })}
      </ul>
    </Modal>
  );
}
