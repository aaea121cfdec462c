// The cloud copy group's screens, loaded together as the group's chunk.
export { RestoreScreen } from './RestoreScreen';
