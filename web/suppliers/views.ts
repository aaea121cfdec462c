// The suppliers group's screen, loaded as the group's own chunk.
export { SuppliersScreen } from './SuppliersScreen';
