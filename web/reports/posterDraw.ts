// Draws an offer poster on a 1080 × 1350 canvas from its plan, design and words.
import type { Poster, PosterTemplate } from './posters';
import { posterMoney, unitSuffix, type PosterTexts } from './posterTexts';

export const POSTER_W = 1080;
export const POSTER_H = 1350;
const FAMILIES = '"Inter Variable", "Noto Sans Devanagari", "Nirmala UI", sans-serif';

type Ctx = CanvasRenderingContext2D;

/** Sets the font, shrinking it by 8 % steps while too wide, down to 45 % of the start; answers the size. */
export function fitText(ctx: Ctx, text: string, maxWidth: number, size: number, weight = 800): number {
  let s = size;
  ctx.font = `${weight} ${s}px ${FAMILIES}`;
  while (ctx.measureText(text).width > maxWidth && s > 0.45 * size) {
    s *= 0.92;
    ctx.font = `${weight} ${s}px ${FAMILIES}`;
  }
  return s;
}

export function drawText(
  ctx: Ctx, text: string, x: number, y: number, maxWidth: number, size: number, colour: string,
  weight = 800, align: CanvasTextAlign = 'center',
): void {
  if (!text) return;
  fitText(ctx, text, maxWidth, size, weight);
  let shown = text;
  while (ctx.measureText(shown).width > maxWidth && shown.length > 2) shown = `${shown.slice(0, -2)}…`;
  ctx.fillStyle = colour;
  ctx.textAlign = align;
  ctx.textBaseline = 'middle';
  ctx.fillText(shown, x, y);
}

function drawStruck(ctx: Ctx, text: string, x: number, y: number, size: number, colour: string, align: CanvasTextAlign): void {
  ctx.font = `600 ${size}px "Inter Variable", sans-serif`;
  ctx.globalAlpha = 0.6;
  ctx.fillStyle = colour;
  ctx.textAlign = align;
  ctx.textBaseline = 'middle';
  ctx.fillText(text, x, y);
  const w = ctx.measureText(text).width;
  const left = align === 'right' ? x - w : align === 'center' ? x - w / 2 : x;
  ctx.fillRect(left, y, w, 3);
  ctx.globalAlpha = 1;
}

function rounded(ctx: Ctx, x: number, y: number, w: number, h: number, r: number, fill: string): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
  ctx.fillStyle = fill;
  ctx.fill();
}

function circle(ctx: Ctx, x: number, y: number, r: number, fill: string): void {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
  ctx.fillStyle = fill;
  ctx.fill();
}

export interface DrawTexts extends PosterTexts {
  shop: string;
  phone: string;
  address: string;
}

export function drawPoster(canvas: HTMLCanvasElement, poster: Poster, tpl: PosterTemplate, texts: DrawTexts): void {
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  const W = POSTER_W;
  const H = POSTER_H;
  const bg = ctx.createLinearGradient(0, 0, W, H);
  bg.addColorStop(0, tpl.bg[0]);
  bg.addColorStop(1, tpl.bg[1]);
  ctx.fillStyle = bg;
  ctx.fillRect(0, 0, W, H);

  ctx.globalAlpha = 0.12;
  circle(ctx, 0.9 * W, 0.08 * H, 220, tpl.accent);
  circle(ctx, 0.05 * W, 0.55 * H, 160, tpl.accent);
  circle(ctx, 0.8 * W, 0.92 * H, 260, tpl.accent);
  ctx.globalAlpha = 1;

  drawText(ctx, texts.shop.toUpperCase(), 540, 90, 920, 46, tpl.ink, 800);
  drawText(ctx, texts.headline, 540, 200, 960, 92, tpl.accent, 900);
  drawText(ctx, texts.subline, 540, 295, 920, 42, tpl.ink, 600);

  if (texts.badge) {
    const [first, second = ''] = texts.badge.split('\n');
    ctx.beginPath();
    for (let i = 0; i < 32; i++) {
      const r = i % 2 === 0 ? 105 : 0.82 * 105;
      const a = (i * Math.PI) / 16;
      const [px, py] = [930 + r * Math.cos(a), 400 + r * Math.sin(a)];
      if (i === 0) ctx.moveTo(px, py);
      else ctx.lineTo(px, py);
    }
    ctx.closePath();
    ctx.fillStyle = tpl.accent;
    ctx.fill();
    drawText(ctx, first, 930, 380, 150, 52, tpl.cardInk, 900);
    drawText(ctx, second, 930, 432, 150, 34, tpl.cardInk, 800);
  }

  const lines = poster.items;
  const priceText = (l: Poster['items'][number]) => posterMoney(l.pricePaise) + unitSuffix(l.unit);
  if (lines.length === 0) {
    drawText(ctx, '🙏', 540, 710, 400, 220, tpl.ink, 400);
  } else if (tpl.list && poster.type !== 'combo') {
    rounded(ctx, 70, 400, 940, 740, 36, tpl.card);
    const h = Math.min(170, 700 / lines.length);
    lines.forEach((l, a) => {
      const y = 440 + h * a + h / 2;
      const old = l.oldPricePaise > 0;
      drawText(ctx, l.name, 120, old ? y - 10 : y, 520.8, 48, tpl.cardInk, 700, 'left');
      drawText(ctx, priceText(l), 960, old ? y - 14 : y, 302.4, 52, tpl.cardInk, 900, 'right');
      if (old) drawStruck(ctx, posterMoney(l.oldPricePaise), 960, y + 34, 30, tpl.cardInk, 'right');
      if (a < lines.length - 1) {
        ctx.globalAlpha = 0.12;
        ctx.fillStyle = tpl.cardInk;
        ctx.fillRect(120, 440 + h * (a + 1), 840, 2);
        ctx.globalAlpha = 1;
      }
    });
  } else {
    const cols = lines.length === 1 ? 1 : 2;
    const rows = Math.ceil(lines.length / cols);
    const w = cols === 1 ? 0.62 * W : 452;
    const c = Math.min(380, (740 - 36 * (rows - 1)) / rows);
    lines.forEach((l, a) => {
      const row = Math.floor(a / cols);
      const col = a % cols;
      const alone = cols === 1 || (lines.length % 2 === 1 && a === lines.length - 1);
      const left = alone ? (W - w) / 2 : 70 + col * (w + 36);
      const top = 400 + row * (c + 36);
      rounded(ctx, left, top, w, c, 32, tpl.card);
      circle(ctx, left + w / 2, top + 0.27 * c, 0.16 * c, tpl.accent);
      drawText(ctx, (l.name.trim()[0] ?? '?').toUpperCase(), left + w / 2, top + 0.27 * c, 0.3 * c, 0.18 * c, tpl.cardInk, 900);
      drawText(ctx, l.name, left + w / 2, top + 0.55 * c, w - 40, 40, tpl.cardInk, 700);
      drawText(ctx, priceText(l), left + w / 2, top + 0.73 * c, w - 40, 54, tpl.cardInk, 900);
      if (l.oldPricePaise > 0) drawStruck(ctx, posterMoney(l.oldPricePaise), left + w / 2, top + 0.88 * c, 30, tpl.cardInk, 'center');
    });
    if (poster.type === 'combo' && lines.length === 2) {
      circle(ctx, 540, 400 + c / 2, 46, tpl.accent);
      drawText(ctx, '+', 540, 400 + c / 2, 80, 72, tpl.cardInk, 900);
      rounded(ctx, 120, 360 + c + 90, 840, 110, 55, tpl.accent);
      const sum = lines.reduce((s, l) => s + l.pricePaise, 0);
      const was = lines.reduce((s, l) => s + (l.oldPricePaise || l.pricePaise), 0);
      drawText(ctx, `${texts.comboPrice}: ${posterMoney(sum)}${was > sum ? `  (${posterMoney(was)})` : ''}`, 540, 360 + c + 145, 780, 50, tpl.cardInk, 900);
    }
  }

  ctx.globalAlpha = 0.22;
  ctx.fillStyle = '#000000';
  ctx.fillRect(0, 1180, W, 170);
  ctx.globalAlpha = 1;
  if (texts.phone) drawText(ctx, `📞 ${texts.phone}`, 540, 1238, 960, 46, '#FFFFFF', 800);
  if (texts.address) drawText(ctx, `📍 ${texts.address}`, 540, 1298, 960, 34, '#FFFFFF', 600);
}
