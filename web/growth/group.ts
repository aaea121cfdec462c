// The growth screens' texts.
import { registerGroup } from '../core/registry';
import { growAutoEn, growAutoHi, growCampaignsEn, growCampaignsHi } from './campDict';

registerGroup({
  id: 'growth',
  texts: { en: { ...growCampaignsEn, ...growAutoEn }, hi: { ...growCampaignsHi, ...growAutoHi } },
});
