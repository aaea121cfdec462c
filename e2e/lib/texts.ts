// The texts of the screens these tests read: the frame's and those of the
// assistant, sign-in, restore, first-run, settings, customers, reports and growth groups.
import { askEn, askHi } from '../../web/ask/askDict';
import { en as frameEn, hi as frameHi } from '../../web/core/dict';
import { customersEn, customersHi } from '../../web/customers/dict';
import { growAutoEn, growAutoHi, growCampaignsEn, growCampaignsHi } from '../../web/growth/campDict';
import { loginEn, loginHi } from '../../web/login/dict';
import { reportsEn, reportsHi } from '../../web/reports/dict';
import { settingsEn, settingsHi } from '../../web/settings/dict';
import { setupEn, setupHi } from '../../web/setup/dict';
import { syncEn, syncHi } from '../../web/sync/dict';
import { growFeedbackEn, growFeedbackHi, growHubEn, growHubHi, growProfileEn, growProfileHi, loyPanelsEn, loyPanelsHi } from '../../web/growth/dict';
import { growSegmentsEn, growSegmentsHi } from '../../web/growth/segmentTexts';

const growEn = { ...growSegmentsEn, ...growHubEn, ...growFeedbackEn, ...growProfileEn, ...loyPanelsEn, ...growCampaignsEn, ...growAutoEn };
const growHi = { ...growSegmentsHi, ...growHubHi, ...growFeedbackHi, ...growProfileHi, ...loyPanelsHi, ...growCampaignsHi, ...growAutoHi };

export const en: Record<string, string> = { ...frameEn, ...askEn, ...loginEn, ...syncEn, ...setupEn, ...settingsEn, ...customersEn, ...reportsEn, ...growEn };
export const hi: Record<string, string> = { ...frameHi, ...askHi, ...loginHi, ...syncHi, ...setupHi, ...settingsHi, ...customersHi, ...reportsHi, ...growHi };
