// Business tips: one card per tip with its one-click action (a discount for
// stock that does not move, a reminder for a customer who owes, a hello for
// a regular who stopped coming).
import { useEffect, useState, type ReactNode } from 'react';
import {
  Clock, Flame, Lightbulb, MessageCircle, PackageX, Percent, Snail, TrendingDown, UserX, Wallet,
} from 'lucide-react';
import { api, errorText, isNotAvailable } from '../core/api';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { usePerms } from '../core/session';
import { useShop } from '../core/shop';
import { Button, Card, cx } from '../core/ui';
import { isWaProblem, sendOrQueue, waOutcomeText, type OutgoingMessage } from '../core/wa';
import { reminderMessage, type ShopLike } from '../customers/khata';
import type { BusinessTip } from './records';
import { tipAction, tipBody, tipTitle, winbackKey } from './rules';

const ICONS: Record<string, [ReactNode, boolean]> = {
  stockout: [<PackageX size={22} />, true],
  udhaar: [<Wallet size={22} />, true],
  slow: [<Snail size={22} />, false],
  peak: [<Clock size={22} />, false],
  winback: [<UserX size={22} />, false],
  loss: [<TrendingDown size={22} />, true],
  thin: [<Percent size={22} />, false],
  trending: [<Flame size={22} />, false],
};

function Calm({ text }: { text: string }) {
  return (
    <Card className="p-8 flex flex-col items-center gap-3 text-center" data-tips="none">
      <Lightbulb size={44} className="text-brand-600" />
      <p className="text-ink-2 max-w-md">{text}</p>
    </Card>
  );
}

export function TipsTab() {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const perms = usePerms();
  const shop: ShopLike = useShop((s) => s.shop) ?? { name: '' };
  const [tips, setTips] = useState<BusinessTip[] | null>(null);
  const [missing, setMissing] = useState(false);
  const [done, setDone] = useState<ReadonlySet<number>>(new Set());

  useEffect(() => {
    let live = true;
    api.businessTips().then(
      (list) => { if (live) setTips(Array.isArray(list) ? (list as BusinessTip[]) : []); },
      (e) => {
        if (!live) return;
        if (isNotAvailable(e)) setMissing(true);
        else toast(errorText(e), 'error');
        setTips([]);
      },
    );
    return () => { live = false; };
  }, [toast]);

  const mark = (i: number) => setDone((s) => new Set(s).add(i));

  const discount = async (i: number, tip: BusinessTip) => {
    const pct = Number(tip.data.pct) || 0;
    try {
      await api.applyTipDiscount(tip.itemId ?? 0, pct);
      toast(t('tipDiscountApplied', { pct, name: String(tip.data.name ?? '') }));
      mark(i);
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };

  const message = async (i: number, tip: BusinessTip) => {
    mark(i);
    const id = tip.customerId ?? 0;
    const name = String(tip.data.name ?? '');
    const phone = String(tip.data.phone ?? '');
    const now = Date.now();
    const m: OutgoingMessage = tip.kind === 'udhaar'
      ? reminderMessage(t, shop, id, name, phone, Number(tip.data.duePaise) || 0, now)
      : { phone, kind: 'custom', body: t('tipWinbackMsg', { name, shop: shop.name }), customerId: id, dedupeKey: winbackKey(id, now) };
    let result;
    try {
      result = await sendOrQueue(m);
    } catch (e) {
      toast(errorText(e), 'error');
      return;
    }
    const text = waOutcomeText(t, result);
    if (text) toast(text, isWaProblem(result) ? 'error' : 'ok');
    if (tip.kind === 'udhaar' && !isWaProblem(result)) await api.markReminded(id).catch(() => {});
  };

  if (!tips) return null;
  if (missing) return <Calm text={t('tipsNotAvailable')} />;
  if (tips.length === 0) return <Calm text={t('tipsNone')} />;
  return (
    <div className="grid grid-cols-2 gap-3" data-view="tips">
      {tips.map((tip, i) => {
        const [icon, danger] = ICONS[tip.kind] ?? [<Lightbulb size={22} />, false];
        const action = tipAction(tip, perms);
        return (
          <Card key={i} className="p-4 flex gap-3 min-w-0" data-tip={tip.kind}>
            <div className={cx('w-11 h-11 shrink-0 rounded-xl flex items-center justify-center',
              danger ? 'bg-danger-100 text-danger-600' : 'bg-brand-100 text-brand-700')}>{icon}</div>
            <div className="min-w-0 flex-1">
              <h3 className="font-bold break-words">{tipTitle(t, tip)}</h3>
              <p className="text-sm leading-relaxed text-ink-2 mt-1 break-words">{tipBody(t, tip)}</p>
              {action === 'discount' && (
                <Button size="sm" variant="primary" className="mt-2" disabled={done.has(i)} onClick={() => discount(i, tip)}>
                  <Percent size={14} />{t('tipApplyDiscount', { pct: Number(tip.data.pct) || 0 })}
                </Button>
              )}
              {(action === 'remind' || action === 'hello') && (
                <Button size="sm" className="mt-2" disabled={done.has(i)} onClick={() => message(i, tip)}>
                  <MessageCircle size={14} />{t(action === 'remind' ? 'remind' : 'tipSendHello')}
                </Button>
              )}
            </div>
          </Card>
        );
      })}
    </div>
  );
}
