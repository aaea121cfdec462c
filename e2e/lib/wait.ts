import { inject } from 'vitest';

declare module 'vitest' {
  export interface ProvidedContext {
    waitMs: number;
  }
}

/**
 * How long any wait of the end-to-end suite may take: a poll, a Playwright
 * wait or action, a check of lib/assert. Set once in web/vitest.e2e.config.ts.
 */
export const WAIT_MS = inject('waitMs');
