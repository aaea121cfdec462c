import { readFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

const bootShowPath = fileURLToPath(new URL('./boot-show.js', import.meta.url));
const webDir = fileURLToPath(new URL('.', import.meta.url));

// A screen group's chunk is named after its folder (login-….js), other
// chunks after their module.
function chunkName(chunk: { name: string; facadeModuleId: string | null }): string {
  const id = chunk.facadeModuleId ?? '';
  const group = id.startsWith(webDir) ? id.slice(webDir.length).split('/') : [];
  const name = group.length === 2 && group[0] !== 'core' ? group[0] : chunk.name;
  return `assets/${name}-[hash].js`;
}

// The start screen's script must stay a separate, unbundled file: the page
// policy admits scripts by the hash of their file, never inline.
function bootShow(): Plugin {
  return {
    name: 'tavrelon-boot-show',
    configureServer(server) {
      server.middlewares.use('/boot-show.js', (_req, res) => {
        res.setHeader('Content-Type', 'text/javascript');
        res.end(readFileSync(bootShowPath));
      });
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'boot-show.js', source: readFileSync(bootShowPath) });
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), bootShow()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 4000,
    rolldownOptions: { output: { chunkFileNames: chunkName } },
  },
  test: {
    exclude: ['node_modules/**', 'dist/**'],
    // A test's first import of its modules counts towards its time, and takes
    // seconds on a loaded machine; no test here measures speed.
    testTimeout: 30_000,
    // One file per core: Vitest's default leaves a core idle, half of a 2-core machine.
    maxWorkers: Math.max(1, availableParallelism()),
    // Each file in a fresh context of a process kept for the next: the page
    // and the packages load once per worker, not once per file, half the time.
    pool: 'vmForks',
    // Every folder's tests, so a new screen group's tests run without an edit
    // here. A page costs a second or more per file to set up: the rule tests
    // run without one, and one that needs the page says so at its top
    // (`// @vitest-environment jsdom`).
    projects: [
      { extends: true, test: { name: 'screens', include: ['**/*.test.tsx'], environment: 'jsdom' } },
      { extends: true, test: { name: 'rules', include: ['**/*.test.ts'], environment: 'node' } },
    ],
  },
});
