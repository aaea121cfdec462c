// The growth screens: the Grow hub in the nav place `loyalty`, and the texts
// of its pieces.
import { TrendingUp } from 'lucide-react';
import { lazyView, registerGroup } from '../core/registry';
import { buildCampaignMessages, rewardText } from './campaign';
import { growAutoEn, growAutoHi, growCampaignsEn, growCampaignsHi } from './campDict';
import { growFeedbackEn, growFeedbackHi, growHubEn, growHubHi, growProfileEn, growProfileHi, loyPanelsEn, loyPanelsHi } from './dict';
import { growSegmentsEn, growSegmentsHi } from './segmentTexts';

const views = () => import('./views');

registerGroup({ id: 'growSegments', texts: { en: growSegmentsEn, hi: growSegmentsHi } });

registerGroup({
  id: 'growHub',
  texts: { en: growHubEn, hi: growHubHi },
  screens: [{
    key: 'loyalty', label: 'navLoyalty', icon: TrendingUp, order: 40, shown: () => true,
    view: lazyView(views, 'GrowHub'),
  }],
});
registerGroup({ id: 'growFeedback', texts: { en: growFeedbackEn, hi: growFeedbackHi } });
registerGroup({ id: 'growProfile', texts: { en: growProfileEn, hi: growProfileHi } });
registerGroup({ id: 'loyPanels', texts: { en: loyPanelsEn, hi: loyPanelsHi } });

registerGroup({
  id: 'growth',
  texts: { en: { ...growCampaignsEn, ...growAutoEn }, hi: { ...growCampaignsHi, ...growAutoHi } },
  functions: { buildCampaignMessages, rewardText },
});
