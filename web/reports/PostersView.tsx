// The offer posters tab: today's posters drawn from the shop's items, to save
// or share on WhatsApp, and the posters' own settings.
import { useEffect, useRef, useState } from 'react';
import { Copy, Download, MessageCircle, Palette, Settings2, Shuffle } from 'lucide-react';
import { api, errorText } from '../core/api';
import type { PosterData } from '../core/contract';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { Button, Card, cx } from '../core/ui';
import { Switch } from '../catalog/widgets';
import { drawPoster, POSTER_H, POSTER_W } from './posterDraw';
import { readPrefs, PREFS_KEY, type PosterPrefs } from './posterPrefs';
import { pickTemplate, planPosters, type Poster } from './posters';
import { posterTexts, type ShopValues } from './posterTexts';
import { openChatLink } from '../core/lasting';

const toBlob = (canvas: HTMLCanvasElement) => new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));

async function copyPicture(canvas: HTMLCanvasElement): Promise<boolean> {
  try {
    const blob = await toBlob(canvas);
    if (!blob || typeof ClipboardItem === 'undefined') return false;
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
    return true;
  } catch {
    return false;
  }
}

export function PosterCard({ poster, lang, vars, onDesign, onText }: {
  poster: Poster; lang: string; vars: ShopValues; onDesign: () => void; onText: () => void;
}) {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const canvas = useRef<HTMLCanvasElement>(null);
  const texts = posterTexts(poster, lang, vars);
  const { name, phone, address } = vars;

  useEffect(() => {
    let live = true;
    // The canvas measures with the fonts in use: wait for the shipped ones.
    void document.fonts.ready.then(() => {
      if (live && canvas.current) drawPoster(canvas.current, poster, pickTemplate(poster), { ...posterTexts(poster, lang, { name, phone, address }), shop: name, phone, address });
    });
    return () => { live = false; };
  }, [poster, lang, name, phone, address]);

  const share = async () => {
    const copied = canvas.current ? await copyPicture(canvas.current) : false;
    toast(t(copied ? 'posterPasteHint' : 'posterSaveHint'), 'ok');
    await openChatLink(`https://wa.me/?text=${encodeURIComponent(texts.caption)}`).catch((e) => toast(errorText(e), 'error'));
  };
  const save = async () => {
    if (!canvas.current) return;
    try {
      const path = await api.savePoster(canvas.current.toDataURL('image/jpeg', 0.92));
      toast(t('exportedTo', { path }), 'ok');
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };
  const copyCaption = async () => {
    try {
      await navigator.clipboard.writeText(texts.caption);
      toast(t('posterCaptionCopied'), 'ok');
    } catch (e) {
      toast(errorText(e), 'error');
    }
  };
  return (
    <Card className="p-3 flex flex-col gap-3 min-w-0" data-poster={poster.type}>
      <div className="flex items-baseline gap-2 min-w-0">
        <h3 className="font-bold truncate">{t(`posterType_${poster.type}`)}</h3>
        {poster.festival && <span className="text-sm text-ink-3 truncate">{poster.festival[lang === 'hi' ? 'hi' : 'en']}</span>}
      </div>
      <canvas ref={canvas} width={POSTER_W} height={POSTER_H} className="w-full aspect-[4/5] rounded-lg bg-canvas" />
      <div className="grid grid-cols-2 gap-2">
        <Button variant="primary" onClick={() => void share()}><MessageCircle size={16} />WhatsApp</Button>
        <Button variant="secondary" onClick={() => void save()}><Download size={16} />{t('posterSave')}</Button>
        <Button variant="secondary" onClick={onDesign}><Palette size={16} />{t('posterDesign')}</Button>
        <Button variant="secondary" onClick={onText}><Shuffle size={16} />{t('posterText')}</Button>
        <Button variant="ghost" className="col-span-2" onClick={() => void copyCaption()}><Copy size={16} />{t('posterCopyCaption')}</Button>
      </div>
    </Card>
  );
}

function storedPrefs(): PosterPrefs {
  try {
    return readPrefs(localStorage.getItem(PREFS_KEY));
  } catch {
    return readPrefs(null);
  }
}

export function PostersView() {
  const t = useT();
  const toast = useToasts((s) => s.show);
  const shop = useShop((s) => s.shop);
  const [data, setData] = useState<PosterData | null>(null);
  const [prefs, setPrefs] = useState<PosterPrefs>(storedPrefs);
  const [posters, setPosters] = useState<Poster[]>([]);
  const [open, setOpen] = useState(false);

  useEffect(() => {
    api.posterData().then(setData, (e) => toast(errorText(e), 'error'));
  }, [toast]);
  useEffect(() => {
    if (data) setPosters(planPosters(data, prefs.discount, Date.now()));
  }, [data, prefs.discount]);

  const change = (patch: Partial<PosterPrefs>) => {
    const next = { ...prefs, ...patch };
    setPrefs(next);
    try {
      localStorage.setItem(PREFS_KEY, JSON.stringify(next));
    } catch {
      // Storage refused: the choice holds for this view only.
    }
  };
  const step = (i: number, patch: (p: Poster) => Partial<Poster>) =>
    setPosters((list) => list.map((p, k) => (k === i ? { ...p, ...patch(p) } : p)));
  const vars: ShopValues = {
    name: shop?.name ?? '',
    phone: prefs.showPhone ? shop?.phone ?? '' : '',
    address: prefs.showAddress ? shop?.address ?? '' : '',
  };
  return (
    <div className="flex flex-col gap-4" data-tab="posters">
      <div className="flex items-start gap-3 flex-wrap">
        <p className="flex-1 min-w-[16rem] text-ink-2">{t('postersHint')}</p>
        <Button variant="secondary" aria-expanded={open} onClick={() => setOpen(!open)}><Settings2 size={16} />{t('posterSettings')}</Button>
      </div>
      {open && (
        <Card className="p-4 grid gap-4 sm:grid-cols-2" data-poster-settings="">
          <div className="flex flex-col gap-2">
            <span className="text-sm font-semibold text-ink-2">{t('posterLanguage')}</span>
            <div className="flex gap-2">
              {([['hi', 'हिंदी'], ['en', 'English']] as const).map(([l, label]) => (
                <button key={l} type="button" aria-pressed={prefs.lang === l} onClick={() => change({ lang: l })}
                  className={cx('h-9 px-4 rounded-full border text-sm', prefs.lang === l ? 'bg-brand-600 border-brand-600 text-white' : 'border-line-strong')}>{label}</button>
              ))}
            </div>
          </div>
          <label className="flex flex-col gap-2">
            <span className="text-sm font-semibold text-ink-2">{t('posterDiscount', { pct: prefs.discount })}</span>
            <input type="range" min={0} max={50} step={5} value={prefs.discount} onChange={(e) => change({ discount: Number(e.target.value) })} className="accent-brand-600" />
          </label>
          <Switch checked={prefs.showPhone} onChange={(v) => change({ showPhone: v })} label={t('posterShowPhone')} />
          <Switch checked={prefs.showAddress} onChange={(v) => change({ showAddress: v })} label={t('posterShowAddress')} />
        </Card>
      )}
      <div className="grid grid-cols-1 md:grid-cols-2 min-[1800px]:grid-cols-3 gap-4">
        {posters.map((p, i) => (
          <PosterCard key={`${p.type}-${i}`} poster={p} lang={prefs.lang} vars={vars}
            onDesign={() => step(i, (x) => ({ design: x.design + 1 }))} onText={() => step(i, (x) => ({ seed: x.seed + 7919 }))} />
        ))}
      </div>
    </div>
  );
}
