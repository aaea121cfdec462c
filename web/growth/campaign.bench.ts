import { bench } from 'vitest';
import { translate } from '../core/i18n';
import '../loyalty/group';
import './group';
import { buildCampaignMessages } from './campaign';

const customers = Array.from({ length: 5000 }, (_, i) => ({
  id: i + 1, name: `Customer ${i} Kumar`, phone: i % 50 === 0 ? '' : String(9000000000 + (i % 4900)),
}));
const text = translate('en', 'ctplText_offer');

// Goal: under 100 ms; the wizard rebuilds on every change of the text.
bench('buildCampaignMessages, 5,000 customers', () => {
  buildCampaignMessages({ name: 'Gupta Store' }, customers, text, { offer: '10% off', code: 'SAVE10', expiry: '2026-03-05' });
});
