// The customers group's screen, loaded as the group's own chunk.
export { CustomersScreen } from './CustomersScreen';
