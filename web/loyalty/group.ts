// The loyalty programme: its screen (in the nav place the growth hub takes
// over later) and its section of the settings screen.
import { Star } from 'lucide-react';
import { lazyView, registerGroup } from '../core/registry';
import { loyaltyEn, loyaltyHi } from './dict';

const views = () => import('./views');

registerGroup({
  id: 'loyalty',
  texts: { en: loyaltyEn, hi: loyaltyHi },
  screens: [{
    key: 'loyalty', label: 'navLoyalty', icon: Star, order: 40, shown: () => true,
    view: lazyView(views, 'LoyaltyScreen'),
  }],
  settings: [{
    id: 'loyalty-points', label: 'loyalty', group: 'setGroupSelling', order: 240, icon: Star,
    view: lazyView(views, 'LoyaltySettingsForm'),
  }],
});
