// Sync status and support: the header's connection pill with the sync
// dialog it opens, and the help button with the help dialog (the report for
// support and the data check).
import { registerGroup } from '../core/registry';
import { ConnectionPill, HelpButton } from './HeaderItems';

registerGroup({
  id: 'support',
  header: [
    { id: 'connection', order: 40, view: ConnectionPill },
    { id: 'help', order: 80, view: HelpButton },
  ],
});
