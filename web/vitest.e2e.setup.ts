// Before the end-to-end tests: the front end built with the browser-only
// mock, for the plain-page tests (production builds leave the mock out).
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

export default async function setup(): Promise<void> {
  await build({
    configFile: fileURLToPath(new URL('./vite.config.ts', import.meta.url)),
    mode: 'mock',
    logLevel: 'warn',
    build: { outDir: fileURLToPath(new URL('../build/web-mock', import.meta.url)), emptyOutDir: true },
  });
}
