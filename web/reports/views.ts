// The reports group's screen, loaded as the group's own chunk.
export { ReportsScreen } from './ReportsScreen';
