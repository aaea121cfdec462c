// axe-core run on the page as it stands: the findings the checks fail on.
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { settled } from './browser';

const axePath = createRequire(new URL('../../web/package.json', import.meta.url)).resolve('axe-core');

// Moderate in axe's own scale, but asked of every screen here.
const ALWAYS = new Set(['landmark-one-main', 'page-has-heading-one']);

interface Finding {
  id: string;
  impact: string | null;
  help: string;
  nodes: { target: unknown[]; html: string }[];
}

/** Runs axe on the page as it is now; answers the findings that fail the check, one line each. */
export async function findings(page: Page, where: string): Promise<string[]> {
  await settled(page);
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: axePath });
  const found = await page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (c: Document, o: object) => Promise<{ violations: Finding[] }> } }).axe;
    const r = await axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, help: v.help, nodes: v.nodes.map((n) => ({ target: n.target, html: n.html.slice(0, 160) })) }));
  });
  return found
    .filter((v) => v.id !== 'color-contrast' && (v.impact === 'critical' || v.impact === 'serious' || ALWAYS.has(v.id)))
    .map((v) => `${where}: ${v.id} (${v.impact}) ${v.help}: ${v.nodes.map((n) => `${JSON.stringify(n.target)} ${n.html}`).join(' | ')}`);
}

