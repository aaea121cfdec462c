// The settings group's screen and pages, loaded together as the group's chunk.
export { SettingsScreen } from './SettingsScreen';
export { LanguagePage, ShopDetailsPage, ShopTypePage } from './ShopPages';
export { DisplayPage, DrawerPage, LabelPage, ReceiptPage, ScalePage } from './DevicePages';
export { RulesPage, SalesmenPage } from './SellingPages';
export { OffersPage, SeasonSalePage } from './OfferPages';
export { UsersPage } from './UsersPage';
export { AboutPage, AccountPage } from './AppPages';
