// Names a label printer cannot draw itself (Hindi and other scripts) go with
// the job as a one-bit picture of the name and variant.

export interface TextImage {
  widthBytes: number;
  height: number;
  data: number[];
}

const FAMILY = '"Noto Sans Devanagari", "Inter Variable", sans-serif';

export function needsTextImage(text: string): boolean {
  return [...text].some((ch) => ch !== '₹' && ch.codePointAt(0)! > 126);
}

/** Packs a picture's pixels into rows of bits, black (dark) = 1, leftmost pixel in the high bit. */
export function toOneBit(rgba: Uint8ClampedArray, width: number, height: number): TextImage {
  const widthBytes = Math.ceil(width / 8);
  const data = new Array<number>(widthBytes * height).fill(0);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      const lum = 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
      if (rgba[i + 3] > 127 && lum < 128) data[y * widthBytes + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return { widthBytes, height, data };
}

export async function labelTextImage(name: string, variant: string, widthMm: number): Promise<TextImage | null> {
  if (!needsTextImage(name) && !needsTextImage(variant)) return null;
  const width = Math.max(8, Math.round(widthMm * 8 - 24));
  const lines = variant ? [name, variant] : [name];
  const height = lines.length * 26 + 2;
  try {
    await document.fonts.load('700 22px "Noto Sans Devanagari"');
  } catch {
    // the fallback fonts still draw
  }
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = '#000';
  ctx.textBaseline = 'top';
  lines.forEach((line, i) => {
    ctx.font = i === 0 ? `700 22px ${FAMILY}` : `500 20px ${FAMILY}`;
    let chars = [...line];
    while (chars.length > 1 && ctx.measureText(chars.join('')).width > width) chars = chars.slice(0, -1);
    ctx.fillText(chars.join(''), 0, i * 26 + 1);
  });
  return toOneBit(ctx.getImageData(0, 0, width, height).data, width, height);
}
