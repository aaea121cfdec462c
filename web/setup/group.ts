// The first run: shown to the owner until the shop's set-up is finished.
import { lazyView, registerGroup } from '../core/registry';
import { setupEn, setupHi } from './dict';

registerGroup({
  id: 'setup',
  texts: { en: setupEn, hi: setupHi },
  gates: { setup: lazyView(() => import('./views'), 'FirstRunWizard') },
});
