// The first-run group's screens, loaded together as the group's chunk.
export { FirstRunWizard } from './FirstRunWizard';
