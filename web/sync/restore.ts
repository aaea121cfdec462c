// Restoring a shop from its cloud copy, as far as the restore screen uses it.
// The download of the documents comes with the cloud copy; until then the
// restore reports that it is not available, and the screen offers a retry.

export const RESTORE_STEPS = ['owner', 'items', 'customers', 'bills', 'transactions', 'suppliers'] as const;
export type RestoreStep = (typeof RESTORE_STEPS)[number];

export async function runRestore(_uid: string, _progress: (step: RestoreStep, count: number) => void): Promise<void> {
  throw { code: 'invalid', message: 'not available in this version: restore' };
}
