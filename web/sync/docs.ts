// Cloud documents as the core takes them, and the core's download commands
// as this group calls them.
import { api } from '../core/api';
import { CloudTime, type DocData, type DocSnap } from '../core/cloud';
import type { PullResult, RestoreResult } from '../core/contract';

/** A document as the core's download commands take it: every time in whole Unix ms. */
export interface CloudDoc {
  id: string;
  data: DocData;
}

/** [collection, Unix ms]: where the download of a collection stands. */
export type Cursor = [string, number];

export type { PullResult, RestoreResult };

/**
 * Every time at any depth becomes Unix ms. Whole ms, as the core keeps its
 * cursors: a fraction would make the cursor's own document look newer than
 * the cursor at every pull.
 */
export function plainTimes(v: unknown): unknown {
  if (v instanceof CloudTime) return Math.floor(v.ms);
  if (v instanceof Date) return Math.floor(v.getTime());
  if (Array.isArray(v)) return v.map(plainTimes);
  if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, plainTimes(x)]));
  return v;
}

export const cloudDoc = (d: DocSnap): CloudDoc => ({ id: d.id, data: plainTimes(d.data) as DocData });

export const count = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The commands of the core that the restore and the download use; tests give their own. */
export interface SyncCore {
  restoreBegin(): Promise<unknown>;
  restoreApply(kind: string, docs: CloudDoc[]): Promise<RestoreResult>;
  restoreFinish(uid: string, cursors: Cursor[]): Promise<unknown>;
  syncCursors(): Promise<Cursor[]>;
  pullMissing(kind: string, docs: CloudDoc[]): Promise<[string, string][]>;
  /** `moveCursor` false for documents fetched only because others name them. */
  pullApply(kind: string, docs: CloudDoc[], moveCursor?: false): Promise<PullResult>;
  pullShop(profile: DocData | null, settings: DocData | null): Promise<unknown>;
}

export const coreSync: SyncCore = {
  restoreBegin: () => api.restoreBegin(),
  restoreApply: (kind, docs) => api.restoreApply(kind, docs),
  restoreFinish: (uid, cursors) => api.restoreFinish(uid, cursors),
  syncCursors: () => api.syncCursors() as Promise<Cursor[]>,
  pullMissing: (kind, docs) => api.pullMissing(kind, docs) as Promise<[string, string][]>,
  pullApply: (kind, docs, moveCursor) => api.pullApply(kind, docs, moveCursor),
  pullShop: (profile, settings) => api.pullShop(profile, settings),
};
