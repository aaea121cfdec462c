import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

const bootShowPath = fileURLToPath(new URL('./boot-show.js', import.meta.url));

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
    rolldownOptions: { output: { codeSplitting: false } },
  },
  test: {
    environment: 'jsdom',
    include: ['core/**/*.test.ts', 'core/**/*.test.tsx', 'login/**/*.test.ts'],
    // A test's first import of its modules counts towards its time, and takes
    // seconds on a loaded machine; no test here measures speed.
    testTimeout: 30_000,
  },
});
