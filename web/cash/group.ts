// The counter's cash drawer: the header chip with the drawer's amount and
// the cash dialog it opens.
import { registerGroup } from '../core/registry';
import { CashChip } from './CashChip';

registerGroup({
  id: 'cash',
  header: [{ id: 'cash', order: 20, view: CashChip }],
});
