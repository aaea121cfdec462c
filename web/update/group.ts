// App updates: the header chip of a ready or downloading update, and the
// update dialog over every screen. The update store itself is the frame's
// (core/update.ts), as settings, the counter and the wizard read it.
import { registerGroup } from '../core/registry';
import { UpdateChip, UpdateDialog } from './UpdateUi';

registerGroup({
  id: 'update',
  header: [{ id: 'update', order: 30, view: UpdateChip }],
  overlay: UpdateDialog,
});
