import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// How long any wait of the suite may take (e2e/lib/wait.ts): a loaded 2-core
// machine starts the core and draws pages many times slower than a quiet one.
const WAIT_MS = 60_000;

// The end-to-end tests live beside the front end at the repo root and take
// their packages from web/node_modules.
export default defineConfig({
  resolve: {
    alias: { 'playwright-core': fileURLToPath(new URL('./node_modules/playwright-core/index.mjs', import.meta.url)) },
  },
  test: {
    root: '..',
    include: ['e2e/**/*.e2e.ts'],
    globalSetup: ['web/vitest.e2e.setup.ts'],
    environment: 'node',
    // Files run side by side, each with its own core and data folder
    // (e2e/lib/core.ts) and its own browser.
    fileParallelism: true,
    maxWorkers: Math.max(1, availableParallelism()),
    // The files of a worker share its loaded modules: the libraries of e2e/lib
    // keep no state of their own, and playwright loads once per worker, not
    // once per file.
    isolate: false,
    // Generous: a loaded machine starts the core and draws pages several times slower.
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // Every expect.poll of the suite, unless it asks for longer.
    expect: { poll: { timeout: WAIT_MS, interval: 100 } },
    provide: { waitMs: WAIT_MS },
  },
});
