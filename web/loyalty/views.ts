// The loyalty group's lazily loaded views.
export { LoyaltyScreen } from './LoyaltyScreen';
export { LoyaltySettingsForm } from './SettingsForm';
