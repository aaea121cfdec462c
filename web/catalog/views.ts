// The catalogue group's screens, loaded together as the group's chunk.
export { ProductsScreen } from './ProductsScreen';
