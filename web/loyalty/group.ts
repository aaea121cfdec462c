// The loyalty programme: its section of the settings screen and its texts.
// Its screen is shown inside the Grow hub's loyalty tab.
import { Star } from 'lucide-react';
import { lazyView, registerGroup } from '../core/registry';
import { loyaltyEn, loyaltyHi } from './dict';

const views = () => import('./views');

registerGroup({
  id: 'loyalty',
  texts: { en: loyaltyEn, hi: loyaltyHi },
  settings: [{
    id: 'loyalty', label: 'loyalty', group: 'setGroupSelling', order: 240, icon: Star,
    view: lazyView(views, 'LoyaltySettingsForm'),
  }],
});
