// The one picture scaler: a picked file drawn on a white canvas at the size
// a rule gives and encoded as a data URL of the format asked for.

export type SizeRule = (width: number, height: number) => { width: number; height: number };

/** Fits a picture inside `longest` pixels on its longer side, never enlarging it. */
export const longestSide = (longest: number): SizeRule => (width, height) => {
  const scale = Math.min(1, longest / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
};

export async function pictureDataUrl(file: Blob, size: SizeRule, type: 'image/png' | 'image/jpeg', quality?: number): Promise<string> {
  const url = URL.createObjectURL(file);
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    const { width, height } = size(img.naturalWidth, img.naturalHeight);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('no drawing surface');
    // Receipts print on white and JPEG has no transparency: nothing may turn black.
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, width, height);
    ctx.drawImage(img, 0, 0, width, height);
    return canvas.toDataURL(type, quality);
  } finally {
    URL.revokeObjectURL(url);
  }
}
