// The growth group's lazily loaded views.
export { GrowHub } from './GrowHub';
