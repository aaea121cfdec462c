// Short notices of the settings pages.
import { errorText } from '../core/api';
import { t } from '../core/i18n';
import { useToasts } from '../core/problems';

export const saved = (key = 'saved') => useToasts.getState().show(t(key), 'ok');
export const failed = (e: unknown) => useToasts.getState().show(errorText(e), 'error');

/** Runs a save; success shows the "ok" notice, a failure its message. */
export async function attempt(run: () => Promise<unknown>, okKey: string | null = 'saved'): Promise<boolean> {
  try {
    await run();
    if (okKey) saved(okKey);
    return true;
  } catch (e) {
    failed(e);
    return false;
  }
}
