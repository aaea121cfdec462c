// The growth screens: the Grow hub in the nav place `loyalty`, and the texts
// of its pieces.
import { registerGroup } from '../core/registry';
import { growAutoEn, growAutoHi, growCampaignsEn, growCampaignsHi } from './campDict';
import { growSegmentsEn, growSegmentsHi } from './segmentTexts';

registerGroup({ id: 'growSegments', texts: { en: growSegmentsEn, hi: growSegmentsHi } });

registerGroup({
  id: 'growth',
  texts: { en: { ...growCampaignsEn, ...growAutoEn }, hi: { ...growCampaignsHi, ...growAutoHi } },
});
