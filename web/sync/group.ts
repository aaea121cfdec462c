// The cloud copy: the restore screen shown while a signed-in shop must first
// come back from the cloud.
import { lazyView, registerGroup } from '../core/registry';
import { syncEn, syncHi } from './dict';

registerGroup({
  id: 'sync',
  texts: { en: syncEn, hi: syncHi },
  gates: { restore: lazyView(() => import('./views'), 'RestoreScreen') },
});
