// The login group's screens, loaded together as the group's chunk.
export { LanguageChooser } from './LanguageChooser';
export { LoginScreen } from './LoginScreen';
export { CounterPinPad } from './CounterPinPad';
export { ManageDevicesButton } from './DevicesDialog';
export { startDeviceWatch } from './device';
export { ActivityLogSection } from './ActivityLog';
