// Bundles the page piece (printHarness.tsx) that mounts the printing screens
// over the app's page, with the front end's packages.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './paths';

const web = join(repoRoot, 'web');

/** Builds the harness into `outDir`; answers the path of its script. */
export function buildHarness(outDir: string): string {
  const harnessJs = join(outDir, 'harness.js');
  const script = `
    import { build } from 'vite';
    import react from '@vitejs/plugin-react';
    await build({
      configFile: false, mode: 'production', root: ${JSON.stringify(web)}, publicDir: false, logLevel: 'error', plugins: [react()],
      // The harness lives with the tests, outside web/: its own imports take web's packages.
      resolve: { alias: { react: ${JSON.stringify(join(web, 'node_modules', 'react'))}, 'react-dom': ${JSON.stringify(join(web, 'node_modules', 'react-dom'))} } },
      define: { 'process.env.NODE_ENV': '"production"' },
      build: {
        outDir: ${JSON.stringify(outDir)}, emptyOutDir: true, minify: false, cssCodeSplit: false,
        lib: { entry: ${JSON.stringify(join(repoRoot, 'e2e', 'lib', 'printHarness.tsx'))}, formats: ['iife'], name: 'tvHarnessBundle', fileName: () => 'harness.js' },
      },
    });`;
  const r = spawnSync('node', ['--input-type=module', '-e', script], { cwd: web, encoding: 'utf8', env: { ...process.env, NODE_ENV: 'production' } });
  if (r.status !== 0 || !existsSync(harnessJs)) throw new Error(`harness build failed: ${r.stderr || r.stdout}`);
  return harnessJs;
}
