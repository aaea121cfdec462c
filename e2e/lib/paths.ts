import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

export const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const distDir = join(repoRoot, 'web', 'dist');
export const artifactsDir = join(repoRoot, 'build', 'e2e-artifacts');
/** The front end built with the browser-only mock, for plain-page runs (made by the e2e setup). */
export const mockDistDir = join(repoRoot, 'build', 'web-mock');
