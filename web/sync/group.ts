// The cloud copy: the restore screen shown while a signed-in shop must first
// come back from the cloud, the upload that "Sync now" runs, and the sync
// loop while the account is signed in.
import { lazyView, registerGroup } from '../core/registry';
import { useSync } from '../core/sync';
import { syncEn, syncHi } from './dict';
import { pushAll } from './push';

registerGroup({
  id: 'sync',
  texts: { en: syncEn, hi: syncHi },
  gates: { restore: lazyView(() => import('./views'), 'RestoreScreen') },
  whileSignedIn: (uid) => {
    let stop: (() => void) | null = null;
    let stopped = false;
    void import('./store').then((m) => {
      if (!stopped) stop = m.startSync(uid);
    });
    return () => {
      stopped = true;
      stop?.();
    };
  },
});

useSync.setState({ upload: (uid) => pushAll(uid) });
