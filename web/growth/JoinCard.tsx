// Joining by QR code: the switch, the join word and the welcome reply.
import { useEffect, useState } from 'react';
import { QrCode, Save } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { GrowSettings, WaSettings } from '../core/contract';
import { useLang, useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { Button, Card, cx } from '../core/ui';
import { fillTemplate } from '../loyalty/messages';
import { Field, Switch, inputClass } from '../catalog/widgets';
import { joinWordText } from './automation';
import { messageValues } from './campaign';
import { JoinPoster } from './JoinPoster';
import { MessagePreview } from './MessagePreview';

export function JoinCard({ wa }: { wa: WaSettings | null }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const shop = useShop((s) => s.shop);
  const toast = useToasts((s) => s.show);
  const [saved, setSaved] = useState<GrowSettings | null>(null);
  const [edit, setEdit] = useState<GrowSettings | null>(null);
  const [poster, setPoster] = useState(false);

  useEffect(() => {
    api.growSettings().then((g) => {
      const s = { ...g, joinMessage: g.joinMessage || t('joinStdMessage') };
      setSaved(s);
      setEdit(s);
    }, () => undefined);
  }, [t]);
  if (!saved || !edit) return null;

  const store = async (s: GrowSettings, note: string) => {
    try {
      const answer = await api.growSaveSettings(s);
      setSaved(answer);
      setEdit(answer);
      toast(t(note), 'ok');
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };
  const set = (patch: Partial<GrowSettings>) => setEdit({ ...edit, ...patch });
  const preview = fillTemplate(edit.joinMessage, messageValues(shop, { id: 0, name: t('campSampleName'), phone: '' }, {}, lang));
  return (
    <Card className={cx('p-4 flex flex-col gap-3 min-w-0', edit.joinEnabled && 'ring-2 ring-brand-600')} data-join="">
      <div className="flex items-start gap-3">
        <span className="w-10 h-10 rounded-xl inline-flex items-center justify-center shrink-0 bg-brand-50 text-brand-700"><QrCode size={20} /></span>
        <div className="flex-1 min-w-0">
          <h3 className="font-bold">{t('joinTitle')}</h3>
          <p className="text-sm text-ink-3">{t('joinText')}</p>
        </div>
      </div>
      <div>
        <Switch checked={edit.joinEnabled} label={t(edit.joinEnabled ? 'autoOn' : 'autoOff')}
          onChange={(on) => void store({ ...edit, joinEnabled: on }, on ? 'autoNowOn' : 'autoNowOff')} />
        <div className="text-xs text-ink-3">{t(edit.joinEnabled ? 'joinOnHint' : 'autoOffHint')}</div>
      </div>
      {wa?.mode === 'cloud' && <div className="rounded-lg bg-accent-50 text-accent-600 p-2 text-sm">{t('autoRepliesLinked')}</div>}
      <Field label={t('joinWord')} hint={t('joinWordHint')}>
        {(id) => <input id={id} className={cx(inputClass, 'w-48')} value={edit.joinWord} onChange={(e) => set({ joinWord: joinWordText(e.target.value) })} />}
      </Field>
      <div>
        <Switch checked={edit.joinLoyalty} label={t('joinLoyalty')} onChange={(v) => set({ joinLoyalty: v })} />
        <div className="text-xs text-ink-3">{t('joinLoyaltyHint')}</div>
      </div>
      <Field label={t('joinReply')} hint={t('campVarsHint', { vars: '{name} {shop}' })}>
        {(id) => <textarea id={id} rows={4} maxLength={1000} className={cx(inputClass, 'h-auto py-2')} value={edit.joinMessage} onChange={(e) => set({ joinMessage: e.target.value })} />}
      </Field>
      <div className="flex flex-col gap-1">
        <div className="text-sm font-semibold text-ink-2">{t('campPreview')}</div>
        <MessagePreview text={preview} footer={false} />
      </div>
      <div className="flex flex-wrap gap-2">
        {JSON.stringify(edit) !== JSON.stringify(saved) && <Button variant="primary" onClick={() => void store(edit, 'autoSaved')}><Save size={16} />{t('autoSave')}</Button>}
        <Button variant="secondary" onClick={() => setPoster(true)}><QrCode size={16} />{t('joinPrintPoster')}</Button>
      </div>
      {poster && <JoinPoster word={saved.joinWord} onClose={() => setPoster(false)} />}
    </Card>
  );
}
