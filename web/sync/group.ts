// The cloud copy: the restore screen shown while a signed-in shop must first
// come back from the cloud, and the upload that "Sync now" runs.
import { lazyView, registerGroup } from '../core/registry';
import { useSync } from '../core/sync';
import { syncEn, syncHi } from './dict';
import { pushAll } from './push';

registerGroup({
  id: 'sync',
  texts: { en: syncEn, hi: syncHi },
  gates: { restore: lazyView(() => import('./views'), 'RestoreScreen') },
});

useSync.setState({ upload: (uid) => pushAll(uid) });
