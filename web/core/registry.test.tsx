import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { Boxes, ShoppingCart } from 'lucide-react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  gate, headerItems, overlays, registerGroup, registeredGroups, resetGroups, screenEntries, settingsSections, startSignedIn, type ScreenEntry,
} from './registry';

const web = resolve(__dirname, '..');
const View = () => null;
const entry = (key: string, order: number, over: Partial<ScreenEntry> = {}): ScreenEntry => ({
  key, label: `nav_${key}`, icon: ShoppingCart, order, shown: () => true, view: View, ...over,
});

describe('the registry', () => {
  const before = [...registeredGroups()];
  afterEach(() => {
    resetGroups();
    for (const g of before) registerGroup(g);
  });

  it('orders the screens across groups by their place, whichever registers first', () => {
    resetGroups();
    const billing = entry('billing', 5, { icon: Boxes });
    registerGroup({ id: 'catalog', screens: [entry('products', 20)] });
    registerGroup({ id: 'billing', screens: [billing] });
    expect(screenEntries().map((e) => e.key)).toEqual(['billing', 'products']);
    expect(screenEntries()[0]).toBe(billing);
  });

  it('refuses a group or a screen registered twice', () => {
    resetGroups();
    registerGroup({ id: 'a', screens: [entry('x', 1)] });
    expect(() => registerGroup({ id: 'a' })).toThrow('screen group a is registered twice');
    registerGroup({ id: 'b', screens: [entry('x', 2)] });
    expect(() => screenEntries()).toThrow('screen x is registered twice');
  });

  it('finds gates, offered settings sections and header items in order, and stops every signed-in duty', () => {
    resetGroups();
    const stopA = vi.fn();
    const stopB = vi.fn();
    registerGroup({
      id: 'a', gates: { lock: View },
      settings: [{ id: 'late', label: 'l', order: 30, view: View }, { id: 'hidden', label: 'h', order: 1, view: View, offered: () => false }],
      whileSignedIn: () => stopA,
    });
    registerGroup({ id: 'b', settings: [{ id: 'early', label: 'e', order: 10, view: View }], whileSignedIn: () => stopB });
    expect(gate('lock')).toBe(View);
    expect(gate('setup')).toBeUndefined();
    expect(settingsSections().map((s) => s.id)).toEqual(['early', 'late']);
    registerGroup({ id: 'c', header: [{ id: 'late', order: 80, view: View }, { id: 'early', order: 20, view: View }], overlay: View });
    registerGroup({ id: 'd', header: [{ id: 'middle', order: 40, view: View }] });
    expect([headerItems().map((h) => h.id), overlays()]).toEqual([['early', 'middle', 'late'], [View]]);
    const stop = startSignedIn('uid-1');
    expect(stopA).not.toHaveBeenCalled();
    stop();
    expect([stopA.mock.calls.length, stopB.mock.calls.length]).toEqual([1, 1]);
  });
});

/** The modules a file imports (at run time only: type-only imports left out), as paths under web/. */
function imports(file: string, runtimeOnly = true): string[] {
  const text = readFileSync(file, 'utf8');
  const out: string[] = [];
  for (const m of text.matchAll(/^(?:import|export)\s+(type\s+)?[^'"]*?from\s+'(\.[^']+)'|import\('(\.[^']+)'\)|^import\s+'(\.[^']+)'/gm)) {
    if (m[1] && runtimeOnly) continue;
    const spec = m[2] ?? m[3] ?? m[4];
    const base = resolve(dirname(file), spec);
    const found = [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts')].find((p) => {
      try {
        return statSync(p).isFile();
      } catch {
        return false;
      }
    });
    if (found) out.push(relative(web, found));
  }
  return out;
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((d) => {
    const p = join(dir, d.name);
    if (d.isDirectory()) return d.name === 'node_modules' || d.name === 'dist' ? [] : sourceFiles(p);
    return /\.tsx?$/.test(d.name) && !/\.test\.tsx?$/.test(d.name) && !d.name.endsWith('.config.ts') ? [p] : [];
  });
}

describe('the front end\'s imports', () => {
  const files = sourceFiles(web);
  const graph = new Map(files.map((f) => [relative(web, f), imports(f)]));

  it('from web/core/ reach no screen group', () => {
    const outward = [...graph].flatMap(([from, tos]) =>
      from.startsWith('core/') ? tos.filter((to) => !to.startsWith('core/')).map((to) => `${from} -> ${to}`) : []);
    expect(outward).toEqual([]);
  });

  it('run in no circle', () => {
    const circles: string[] = [];
    const state = new Map<string, 'open' | 'done'>();
    const visit = (f: string, path: string[]) => {
      if (state.get(f) === 'done') return;
      if (state.get(f) === 'open') {
        circles.push([...path.slice(path.indexOf(f)), f].join(' -> '));
        return;
      }
      state.set(f, 'open');
      for (const to of graph.get(f) ?? []) visit(to, [...path, f]);
      state.set(f, 'done');
    };
    for (const f of graph.keys()) visit(f, []);
    expect(circles).toEqual([]);
  });

  it('between folders, type imports too, run one way: no two folders import each other, directly or around a loop', () => {
    const folder = (path: string) => path.split('/')[0];
    // One importing file for each folder arrow, to name in a failure.
    const arrows = new Map<string, Map<string, string>>();
    for (const f of files) {
      const from = relative(web, f);
      for (const to of imports(f, false)) {
        if (folder(to) === folder(from)) continue;
        if (!arrows.has(folder(from))) arrows.set(folder(from), new Map());
        if (!arrows.get(folder(from))!.has(folder(to))) arrows.get(folder(from))!.set(folder(to), `${from} -> ${to}`);
      }
    }
    const loops: string[][] = [];
    const state = new Map<string, 'open' | 'done'>();
    const visit = (dir: string, path: string[]) => {
      if (state.get(dir) === 'done') return;
      if (state.get(dir) === 'open') {
        const loop = [...path.slice(path.indexOf(dir)), dir];
        loops.push(loop.slice(1).map((to, i) => arrows.get(loop[i])!.get(to)!));
        return;
      }
      state.set(dir, 'open');
      for (const to of arrows.get(dir)?.keys() ?? []) visit(to, [...path, dir]);
      state.set(dir, 'done');
    };
    for (const dir of arrows.keys()) visit(dir, []);
    expect(loops).toEqual([]);
  });
});
