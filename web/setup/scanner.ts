// Tells a barcode scanner from typing: a scanner sends its characters a few
// milliseconds apart.
export function looksScanned(text: string, times: readonly number[]): boolean {
  if (Array.from(text).length < 6 || times.length < 6) return false;
  const gap = (times[times.length - 1] - times[0]) / (times.length - 1);
  return gap < 50;
}
