// The bills group's screen, loaded as the group's own chunk.
export { BillsScreen } from './BillsScreen';
