// The counter's cash drawer: the header chip with the drawer's amount and
// the cash dialog it opens.
import { registerGroup } from '../core/registry';
import { CashChip } from './CashChip';
import { cashEn, cashHi } from './dict';

registerGroup({
  id: 'cash',
  texts: { en: cashEn, hi: cashHi },
  header: [{ id: 'cash', order: 20, view: CashChip }],
});
