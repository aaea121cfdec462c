// The owner's WhatsApp screen: the way messages go out and the linked
// device, the sending pace of each way, what goes by itself, a test message
// and the outbox. It edits one local copy of the settings until saved.
import { useCallback, useEffect, useRef, useState } from 'react';
import { AlertTriangle, MessageCircle, Pause, Play, ShieldAlert } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { LinkState, LoyaltySettings, Protection, Template, WaSettings } from '../core/contract';
import { Dialog } from '../core/frame';
import { useLang, useT, type Translator } from '../core/i18n';
import { shownAt } from '../core/days';
import { useToasts } from '../core/problems';
import { listen } from '../core/shell';
import { useShop } from '../core/shop';
import { useWaStatus, waQueuePhone } from '../core/wa';
import { Button, Card, cx } from '../core/ui';
import { Choice, Field, Switch, TextInput, selectClass } from '../setup/controls';
import { parseRupees } from '../catalog/values';
import { WaOutboxDialog, WaOutboxList, useEvery } from './Outbox';
import { pairingShown, protectionOf, quietUntil, typedWhole } from './rules';

type Tab = 'connect' | 'pace' | 'send' | 'messages';
type Mode = 'linked' | 'webjs' | 'cloud' | 'off';
type Road = 'linked' | 'webjs' | 'cloudLimits';

const TABS: { id: Tab; key: string }[] = [
  { id: 'connect', key: 'waTabConnect' }, { id: 'pace', key: 'waTabPace' },
  { id: 'send', key: 'waTabSend' }, { id: 'messages', key: 'waTabMessages' },
];

const CARDS: { mode: Mode; title: string; hint: string; tags: string[] }[] = [
  { mode: 'linked', title: 'waModeBaileys', hint: 'waModeBaileysHint', tags: ['waRecommended', 'waFree', 'waUnofficial'] },
  { mode: 'webjs', title: 'waModeWebjs', hint: 'waModeWebjsHint', tags: ['waFree', 'waUnofficial'] },
  { mode: 'cloud', title: 'waModeCloud', hint: 'waModeCloudHint', tags: ['waOfficial'] },
  { mode: 'off', title: 'waModeOff', hint: 'waModeOffHint', tags: [] },
];

const TEMPLATE_KINDS = ['bill', 'receipt', 'reminder', 'loyalty', 'otp'] as const;
const TEMPLATE_PARAMS: Record<(typeof TEMPLATE_KINDS)[number], string[]> = {
  bill: ['waParamName', 'waParamShop', 'waParamBillNo', 'waParamAmount'],
  receipt: ['waParamName', 'waParamAmount', 'waParamBalance', 'waParamShop'],
  reminder: ['waParamName', 'waParamShop', 'waParamAmount', 'waParamDate'],
  loyalty: ['waParamName', 'waParamShop', 'waParamLoyalty'],
  otp: ['waParamCode'],
};

/** The suggested template text; the tables write the template's numbered places as [1]. */
export const templateText = (t: Translator, kind: string) => t(`waTplText_${kind}`).replace(/\[(\d)\]/g, '{{$1}}');

export const paramLine = (t: Translator, keys: string[]) => keys.map((k, i) => `{{${i + 1}}} ${t(k)}`).join(' · ');

const LINK_TONE: Record<string, string> = {
  connected: 'bg-brand-50 text-brand-800', forbidden: 'bg-danger-50 text-danger-700',
  missing: 'bg-danger-50 text-danger-700', no_browser: 'bg-danger-50 text-danger-700',
};

function LinkBadge({ link }: { link: LinkState | null | undefined }) {
  const t = useT();
  const status = link?.status || 'off';
  return (
    <span data-testid="wa-link-badge" className={cx('text-sm font-semibold rounded-lg px-2.5 py-1', LINK_TONE[status] ?? 'bg-canvas text-ink-2')}>
      {t(`waLink_${status}`, { me: link?.me ? `+${link.me}` : '' })}
    </span>
  );
}

export function WhatsAppScreen() {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const shop = useShop((s) => s.shop);
  const status = useWaStatus((s) => s.status);
  const [s, setS] = useState<WaSettings | null>(null);
  const [dirty, setDirty] = useState(false);
  const [tab, setTab] = useState<Tab>('connect');
  const [outbox, setOutbox] = useState(false);
  const [loyalty, setLoyalty] = useState<LoyaltySettings | null>(null);

  const load = useCallback(() => {
    void api.waSettings().then((r) => {
      setS(r);
      setDirty(false);
    });
  }, []);
  useEffect(() => {
    load();
    api.loyaltySettings().then(setLoyalty, () => setLoyalty(null));
  }, [load]);
  const refresh = useCallback(() => void useWaStatus.getState().refresh(), []);
  useEvery(refresh, 5000, ['wa-queue', 'wa-link']);

  const save = async (record: WaSettings) => {
    try {
      setS(await api.waSaveSettings(record));
      setDirty(false);
      toast(t('saved'));
      refresh();
    } catch (e) {
      setS(record);
      setDirty(true);
      toast(errorText(e), 'error');
    }
  };
  const edit = (change: (w: WaSettings) => WaSettings) => {
    setS((w) => (w ? change(w) : w));
    setDirty(true);
  };

  if (!s) return null;
  const mode = s.mode as Mode;
  const showStats = mode !== 'off' && status;
  const pct = status ? Math.min(100, (status.stats.sentToday * 100) / Math.max(1, status.limitToday)) : 0;

  const pause = async () => {
    if (!status) return;
    await api.waPause(!status.paused);
    refresh();
  };

  return (
    <div className="h-full flex flex-col min-h-0" data-screen="whatsapp">
      <div className="flex-1 min-h-0 overflow-y-auto p-5 flex flex-col gap-4">
        <div className="flex flex-wrap items-start gap-4">
          <div className="min-w-0 flex-1">
            <h2 className="text-2xl font-extrabold flex items-center gap-2"><MessageCircle size={24} className="text-brand-600" />{t('waPageTitle')}</h2>
            <p className="text-ink-2">{t(`waModeNow_${mode}`)}</p>
          </div>
          {showStats && (
            <div className="flex flex-wrap items-center gap-3">
              <div className="flex flex-col gap-1 min-w-40">
                <span className="text-sm font-semibold num">{t('waTodayUsage', { sent: status.stats.sentToday, limit: status.limitToday })}</span>
                <div className="h-2 rounded-full bg-canvas overflow-hidden"><div className="h-full bg-brand-600" style={{ width: `${pct}%` }} /></div>
              </div>
              <span className="text-sm text-ink-2">{t('waWaiting', { n: status.stats.queued })}</span>
              {status.stats.failed > 0 && <span className="text-sm font-semibold text-danger-600">{t('waFailedN', { n: status.stats.failed })}</span>}
              <Button size="sm" onClick={() => setOutbox(true)}>{t('waOutbox')}</Button>
              <Button size="sm" variant={status.paused ? 'primary' : 'secondary'} icon={status.paused ? <Play size={16} /> : <Pause size={16} />}
                onClick={() => void pause()}>{t(status.paused ? 'waResume' : 'waPause')}</Button>
            </div>
          )}
        </div>
        <div role="tablist" className="flex gap-1 border-b border-line">
          {TABS.map((x) => (
            <button key={x.id} type="button" role="tab" aria-selected={tab === x.id} onClick={() => setTab(x.id)}
              className={cx('px-4 h-11 font-semibold border-b-2 -mb-px cursor-pointer whitespace-nowrap',
                tab === x.id ? 'border-brand-600 text-brand-800' : 'border-transparent text-ink-2 hover:text-ink')}>
              {t(x.key)}
            </button>
          ))}
        </div>
        {status?.paused && status.pauseReason && mode !== 'off' && (
          <div role="status" className="rounded-xl bg-amber-50 text-amber-800 px-4 py-2.5 font-semibold flex items-center gap-2">
            <AlertTriangle size={18} />{status.pauseReason}
          </div>
        )}
        {tab === 'connect' && (
          <ConnectTab s={s} dirty={dirty} loyalty={loyalty} save={save} edit={edit} shopPhone={shop?.phone ?? ''} />
        )}
        {tab === 'pace' && <PaceTab s={s} edit={edit} />}
        {tab === 'send' && (
          <SendTab s={s} dirty={dirty} edit={edit} loyalty={loyalty} setLoyalty={setLoyalty} shopName={shop?.name ?? ''} shopPhone={shop?.phone ?? ''} />
        )}
        {tab === 'messages' && <Card className="h-[70vh] p-4"><WaOutboxList /></Card>}
      </div>
      {dirty && (
        <div className="flex justify-end gap-3 border-t border-line bg-surface px-5 py-3">
          <Button onClick={load}>{t('cancel')}</Button>
          <Button variant="primary" onClick={() => void save(s)}>{t('save')}</Button>
        </div>
      )}
      {outbox && <WaOutboxDialog onClose={() => setOutbox(false)} />}
    </div>
  );
}

interface EditProps {
  s: WaSettings;
  edit: (change: (w: WaSettings) => WaSettings) => void;
}

function ConnectTab({ s, dirty, loyalty, save, edit, shopPhone }: EditProps & {
  dirty: boolean; loyalty: LoyaltySettings | null; save: (w: WaSettings) => Promise<void>; shopPhone: string;
}) {
  const t = useT();
  const status = useWaStatus((x) => x.status);
  const [linking, setLinking] = useState(false);
  const mode = s.mode as Mode;
  const pick = (m: Mode) => {
    if (m === s.mode) return;
    if (m === 'cloud' && (!s.cloud.phoneNumberId || !s.cloud.accessToken)) edit((w) => ({ ...w, mode: m }));
    else void save({ ...s, mode: m });
  };
  const link = status?.link;
  const unlink = async () => {
    await api.waLinkLogout();
    void useWaStatus.getState().refresh();
  };
  const cloudShown = mode === 'cloud' || (!!loyalty?.enabled && loyalty.otpApi);
  return (
    <div className="flex flex-col gap-4">
      <div role="radiogroup" aria-label={t('waTabConnect')} className="grid grid-cols-2 min-[1300px]:grid-cols-4 gap-3">
        {CARDS.map((c) => (
          <button key={c.mode} type="button" role="radio" aria-checked={mode === c.mode} onClick={() => pick(c.mode)}
            className={cx('text-left rounded-2xl border-2 p-4 flex flex-col gap-2 cursor-pointer',
              mode === c.mode ? 'border-brand-600 bg-brand-50' : 'border-line bg-surface hover:bg-canvas')}>
            <span className="font-bold text-lg">{t(c.title)}</span>
            <span className="text-sm text-ink-2">{t(c.hint)}</span>
            {c.tags.length > 0 && (
              <span className="flex flex-wrap gap-1.5">
                {c.tags.map((k) => <span key={k} className="text-xs font-semibold rounded-md px-2 py-0.5 bg-canvas text-ink-2">{t(k)}</span>)}
              </span>
            )}
          </button>
        ))}
      </div>
      {(mode === 'linked' || mode === 'webjs') && (
        <Card className="p-4 flex flex-col gap-3">
          <div className="flex flex-wrap items-center gap-3">
            <span className="font-bold text-lg">{t(mode === 'linked' ? 'waModeBaileys' : 'waModeWebjs')}</span>
            <LinkBadge link={link} />
            <span className="flex-1" />
            {link?.status === 'connected'
              ? <Button variant="danger" onClick={() => void unlink()}>{t('waUnlink')}</Button>
              : <Button variant="primary" onClick={() => setLinking(true)}>{t('waLinkButton')}</Button>}
          </div>
          {mode === 'webjs' && <p className="text-sm text-ink-2">{t('waWebjsAbout')}</p>}
          <div className="rounded-xl bg-amber-50 text-amber-900 p-3 flex gap-3">
            <ShieldAlert size={20} className="shrink-0 mt-0.5" />
            <div className="min-w-0"><div className="font-bold">{t('waRiskTitle')}</div><p className="text-sm">{t('waRiskText')}</p></div>
          </div>
        </Card>
      )}
      {cloudShown && <CloudSection s={s} dirty={dirty} edit={edit} />}
      {mode === 'off' && <p className="text-ink-2">{t('waOffAbout')}</p>}
      {linking && <LinkDialog mode={mode} shopPhone={shopPhone} onClose={() => setLinking(false)} />}
    </div>
  );
}

function CloudSection({ s, dirty, edit }: EditProps & { dirty: boolean }) {
  const t = useT();
  const [verified, setVerified] = useState<{ ok: boolean; text: string } | null>(null);
  const cloud = (field: keyof WaSettings['cloud'], value: unknown) => edit((w) => ({ ...w, cloud: { ...w.cloud, [field]: value } }));
  const template = (kind: (typeof TEMPLATE_KINDS)[number], change: Partial<Template>) =>
    edit((w) => ({ ...w, cloud: { ...w.cloud, [kind]: { ...w.cloud[kind], ...change } } }));
  const verify = async () => {
    try {
      setVerified({ ok: true, text: await api.waCloudVerify() });
    } catch (e) {
      setVerified({ ok: false, text: errorText(e) });
    }
  };
  return (
    <Card className="p-4 flex flex-col gap-3" data-testid="wa-cloud">
      <p className="text-sm text-ink-2">{t('waCloudIntro')}</p>
      <div className="grid grid-cols-2 gap-3">
        <Field label={t('waPhoneNumberId')}><TextInput value={s.cloud.phoneNumberId} onChange={(e) => cloud('phoneNumberId', e.target.value)} /></Field>
        <Field label={t('waBusinessId')}><TextInput value={s.cloud.businessAccountId} onChange={(e) => cloud('businessAccountId', e.target.value)} /></Field>
        <Field label={t('waAccessToken')} hint={t('waAccessTokenHint')}>
          <TextInput type="password" value={s.cloud.accessToken} onChange={(e) => cloud('accessToken', e.target.value)} />
        </Field>
        <Field label={t('waApiVersion')}><TextInput value={s.cloud.apiVersion} onChange={(e) => cloud('apiVersion', e.target.value)} /></Field>
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <Button disabled={dirty} onClick={() => void verify()}>{t('waVerify')}</Button>
        {verified && (
          <span data-testid="wa-verify" className={cx('font-semibold', verified.ok ? 'text-brand-700' : 'text-danger-600')}>
            {`${verified.ok ? '✓' : '✗'} ${verified.text}`}
          </span>
        )}
      </div>
      <div className="font-bold">{t('waTemplates')}</div>
      <div className="flex flex-col divide-y divide-line">
        {TEMPLATE_KINDS.map((kind) => (
          <div key={kind} className="py-2.5 grid grid-cols-[8rem_1fr_6rem_auto] gap-3 items-start">
            <span className="font-semibold pt-2">{t(`waKind_${kind}`)}</span>
            <div className="flex flex-col gap-1 min-w-0">
              <TextInput aria-label={`${t(`waKind_${kind}`)}: ${t('waTemplateName')}`} placeholder={t('waTemplateName')} value={s.cloud[kind].name}
                onChange={(e) => template(kind, { name: e.target.value.trim() })} />
              <span className="text-xs text-ink-3">{templateText(t, kind)}</span>
              <span className="text-xs text-ink-3">{paramLine(t, TEMPLATE_PARAMS[kind])}</span>
            </div>
            <TextInput aria-label={`${t(`waKind_${kind}`)}: ${t('waTemplateLang')}`} placeholder="en / hi" value={s.cloud[kind].lang}
              onChange={(e) => template(kind, { lang: e.target.value.trim() })} />
            {kind !== 'otp' ? (
              <label className="flex items-center gap-2 pt-2.5 text-sm whitespace-nowrap">
                <input type="checkbox" checked={s.cloud[kind].imageHeader} onChange={(e) => template(kind, { imageHeader: e.target.checked })} />
                {t('waImageHeader')}
              </label>
            ) : <span />}
          </div>
        ))}
      </div>
    </Card>
  );
}

export function LinkDialog({ mode, shopPhone, onClose }: { mode: Mode; shopPhone: string; onClose: () => void }) {
  const t = useT();
  const toast = useToasts((x) => x.show);
  const [link, setLink] = useState<LinkState | null>(null);
  const [way, setWay] = useState<'qr' | 'code'>('qr');
  const [phone, setPhone] = useState(shopPhone);
  const done = useRef(false);
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    let live = true;
    const take = (l: LinkState | null | undefined) => {
      if (live && l) setLink(l);
    };
    api.waLinkStart().then(take, (e) => toast(errorText(e), 'error'));
    const stop = listen('wa-link', (p) => take(p as LinkState)).catch(() => () => {});
    const id = setInterval(() => {
      api.waStatus().then((st) => take(st?.link), () => {});
    }, 2000);
    return () => {
      live = false;
      clearInterval(id);
      void stop.then((f) => f());
    };
  }, [toast]);
  useEffect(() => {
    if (link?.status !== 'connected' || done.current) return;
    done.current = true;
    toast(t('waLinkedToast', { me: link.me ? `+${link.me}` : '' }));
    void useWaStatus.getState().refresh();
    close.current();
  }, [link, t, toast]);
  const getCode = async () => {
    const number = waQueuePhone(phone);
    if (!number) {
      toast(t('waTestBadNumber'), 'error');
      return;
    }
    try {
      await api.waLinkPair(number);
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };
  return (
    <Dialog title={t('waLinkButton')} onClose={onClose} wide>
      <div className="flex flex-col gap-4" data-testid="wa-link-dialog">
        {mode === 'webjs' && <p className="text-sm text-ink-2">{t('waWebjsLinkNote')}</p>}
        <Choice value={way} onChange={setWay} options={[{ value: 'qr', label: t('waLinkByQr') }, { value: 'code', label: t('waLinkByCode') }]} />
        {way === 'qr' ? (
          <div className="flex gap-5 items-start">
            <div className="w-56 h-56 shrink-0 rounded-xl border border-line bg-white flex items-center justify-center p-2" data-testid="wa-qr">
              {link?.qrSvg
                // The picture is drawn by the core's own QR encoder.
                ? <div className="w-full h-full [&>svg]:w-full [&>svg]:h-full" dangerouslySetInnerHTML={{ __html: link.qrSvg }} />
                : <span className="text-sm text-ink-3 text-center">{t('waWaitingQr')}</span>}
            </div>
            <ol className="list-decimal pl-5 flex flex-col gap-2 text-ink-2">
              <li>{t('waStep1')}</li><li>{t('waStep2')}</li><li>{t('waStep3')}</li>
            </ol>
          </div>
        ) : (
          <div className="flex flex-col gap-3">
            <div className="flex items-end gap-2">
              <Field label={t('waLinkPhone')} className="flex-1">
                <TextInput inputMode="tel" value={phone} onChange={(e) => setPhone(e.target.value)}
                  onKeyDown={(e) => e.key === 'Enter' && void getCode()} />
              </Field>
              <Button variant="primary" onClick={() => void getCode()}>{t('waGetCode')}</Button>
            </div>
            {link?.pairingCode && (
              <div className="flex flex-col items-center gap-2">
                <span data-testid="wa-pairing-code" className="text-4xl font-extrabold tracking-[0.3em] num">{pairingShown(link.pairingCode)}</span>
                <span className="text-sm text-ink-2 text-center">{t('waCodeSteps')}</span>
              </div>
            )}
          </div>
        )}
        {link?.status === 'missing' && link.detail && <p className="text-danger-600 font-semibold">{link.detail}</p>}
        {link?.status === 'no_browser' && <p className="text-danger-600 font-semibold">{t('waNoBrowserHint')}</p>}
        <Button size="lg" onClick={onClose}>{t('cancel')}</Button>
      </div>
    </Dialog>
  );
}

const ROADS: { road: Road; mode: Mode; key: string }[] = [
  { road: 'linked', mode: 'linked', key: 'waModeBaileys' },
  { road: 'webjs', mode: 'webjs', key: 'waModeWebjs' },
  { road: 'cloudLimits', mode: 'cloud', key: 'waModeCloud' },
];

function PaceTab({ s, edit }: EditProps) {
  const t = useT();
  const first = ROADS.find((r) => r.mode === s.mode)?.road ?? 'linked';
  const [road, setRoad] = useState<Road>(first);
  const p = s[road];
  const cloud = road === 'cloudLimits';
  const set = (change: Partial<Protection>) => edit((w) => ({ ...w, [road]: { ...w[road], ...change } }));
  const number = (key: keyof Protection, label: string, hint?: string) => (
    <Field label={t(label)} hint={hint}>
      <TextInput inputMode="numeric" value={String(p[key])} onChange={(e) => set({ [key]: typedWhole(e.target.value, p[key] as number) })} />
    </Field>
  );
  const hours = Array.from({ length: 24 }, (_, h) => h);
  const hourPick = (key: 'quietFrom' | 'quietTo', label: string) => (
    <select aria-label={t(label)} value={p[key]} onChange={(e) => set({ [key]: Number(e.target.value) })} className={selectClass + ' w-28'}>
      {hours.map((h) => <option key={h} value={h}>{`${String(h).padStart(2, '0')}:00`}</option>)}
    </select>
  );
  return (
    <div className="flex flex-col gap-4">
      <p className="text-ink-2">{t('waPaceIntro')}</p>
      <Choice value={road} onChange={setRoad}
        options={ROADS.map((r) => ({ value: r.road, label: t(r.key) + (r.mode === s.mode ? ` · ${t('waInUse')}` : '') }))} />
      <Card className="p-4 flex flex-col gap-4">
        <h2 className="font-bold text-lg">{t(cloud ? 'waLimitsCloud' : 'waProtection')}</h2>
        <div className="grid grid-cols-3 gap-3">
          {number('dailyLimit', 'waDailyLimit', t(cloud ? 'waDailyLimitCloudHint' : 'waDailyLimitHint'))}
          {number('perCustomerDaily', 'waPerCustomer')}
          {number('minGapSecs', 'waGapMin')}
          {number('maxGapSecs', 'waGapMax')}
          {number('perMinute', 'waPerMinute')}
          {number('pauseAfterFailures', 'waPauseAfter')}
        </div>
        <Field label={t('waQuietHours')} group>
          <div className="flex items-center gap-2">{hourPick('quietFrom', 'waQuietFrom')}<span aria-hidden="true">→</span>{hourPick('quietTo', 'waQuietTo')}</div>
        </Field>
        <div className="flex flex-col gap-3">
          {!cloud && <Switch label={t('waWarmup')} hint={t('waWarmupHint')} checked={p.warmup} onChange={(v) => set({ warmup: v })} />}
          <Switch label={t('waKnownOnly')} checked={p.knownCustomersOnly} onChange={(v) => set({ knownCustomersOnly: v })} />
          {!cloud && <Switch label={t('waStopFooter')} hint={t('waStopFooterHint')} checked={p.stopFooter} onChange={(v) => set({ stopFooter: v })} />}
        </div>
        <p className="text-sm text-ink-3">{t(cloud ? 'waPaceCloudNote' : 'waPaceLinkNote')}</p>
      </Card>
    </div>
  );
}

const LOY_SWITCHES = ['earned', 'welcome', 'tier', 'reward'] as const;

/** "Every (days)": the digits typed, at least 1. */
export const remindEvery = (typed: string) => Math.max(1, Number(typed.replace(/\D/g, '')) || 1);

function SendTab({ s, dirty, edit, loyalty, setLoyalty, shopName, shopPhone }: EditProps & {
  dirty: boolean; loyalty: LoyaltySettings | null; setLoyalty: (l: LoyaltySettings) => void; shopName: string; shopPhone: string;
}) {
  const t = useT();
  const toast = useToasts((x) => x.show);
  const [minDue, setMinDue] = useState(() => String(s.remindMinDuePaise / 100));
  const [testTo, setTestTo] = useState(shopPhone);
  const off = s.mode === 'off';
  const loyaltySwitch = async (key: (typeof LOY_SWITCHES)[number], on: boolean) => {
    if (!loyalty) return;
    try {
      setLoyalty(await api.saveLoyaltySettings({ ...loyalty, autoSend: { ...loyalty.autoSend, [key]: on } }));
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };
  const sendTest = async () => {
    const phone = waQueuePhone(testTo);
    if (!phone) {
      toast(t('waTestBadNumber'), 'error');
      return;
    }
    try {
      const [r] = await api.waEnqueue([{ phone, kind: 'test', body: t('waTestBody', { shop: shopName }) }]);
      // The core paces by the settings it holds, which may differ from the form's.
      const saved = await api.waSettings().catch(() => s);
      const held = quietUntil(protectionOf(saved), Date.now());
      if (r?.outcome === 'queued') toast(held ? t('waTestQueuedQuiet', { time: shownAt(held, 'time', useLang.getState().lang) }) : t('waTestQueued'));
      else toast(r?.outcome ?? 'invalid', 'error');
      void useWaStatus.getState().refresh();
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };
  return (
    <div className="flex flex-col gap-4">
      <p className="text-ink-2">{t(off ? 'waSendOffNote' : 'waSendIntro')}</p>
      <Card className="p-4 flex flex-col gap-3">
        <h2 className="font-bold text-lg">{t('waSendBills')}</h2>
        <Switch label={t('waAutoBills')} hint={t('waAutoBillsHint')} checked={s.autoBills} onChange={(v) => edit((w) => ({ ...w, autoBills: v }))} />
        <Switch label={t('waAutoReceipts')} checked={s.autoReceipts} onChange={(v) => edit((w) => ({ ...w, autoReceipts: v }))} />
      </Card>
      <Card className="p-4 flex flex-col gap-3">
        <h2 className="font-bold text-lg">{t('waSendReminders')}</h2>
        <Switch label={t('waAutoReminders')} hint={t('waAutoRemindersHint')} checked={s.autoReminders}
          onChange={(v) => edit((w) => ({ ...w, autoReminders: v }))} />
        {s.autoReminders && (
          <div className="grid grid-cols-2 gap-3">
            <Field label={t('waRemindEvery')}>
              <TextInput inputMode="numeric" value={String(s.remindEveryDays)} onChange={(e) => edit((w) => ({ ...w, remindEveryDays: remindEvery(e.target.value) }))} />
            </Field>
            <Field label={t('waRemindMinDue')}>
              <TextInput inputMode="decimal" value={minDue} onChange={(e) => {
                setMinDue(e.target.value);
                const paise = parseRupees(e.target.value) ?? 0;
                edit((w) => ({ ...w, remindMinDuePaise: paise }));
              }} />
            </Field>
          </div>
        )}
      </Card>
      <Card className="p-4 flex flex-col gap-3">
        <h2 className="font-bold text-lg">{t('waSendLoyalty')}</h2>
        {loyalty?.enabled ? (
          <>
            {LOY_SWITCHES.map((k) => (
              <Switch key={k} label={t(`loyAuto_${k}`)} checked={loyalty.autoSend[k]} onChange={(v) => void loyaltySwitch(k, v)} />
            ))}
            <p className="text-sm text-ink-3">{t('waLoyaltyWording')}</p>
          </>
        ) : <p className="text-ink-2">{t('waLoyaltyOff')}</p>}
      </Card>
      <Card className="p-4 flex flex-col gap-3">
        <h2 className="font-bold text-lg">{t('waSendTest')}</h2>
        <div className="flex items-end gap-2">
          <Field label={t('waTestTo')} className="flex-1 max-w-sm">
            <TextInput inputMode="tel" value={testTo} onChange={(e) => setTestTo(e.target.value)} />
          </Field>
          <Button variant="primary" disabled={dirty || off} onClick={() => void sendTest()}>{t('waSendTest')}</Button>
        </div>
      </Card>
    </div>
  );
}
