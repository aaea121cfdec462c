// The catalogue: the products screen with its editor, stock, import, designs
// and labels.
import { Boxes } from 'lucide-react';
import { lazyView, registerGroup } from '../core/registry';
import { catalogEn, catalogHi } from './dict';

registerGroup({
  id: 'catalog',
  texts: { en: catalogEn, hi: catalogHi },
  screens: [
    { key: 'products', label: 'navProducts', icon: Boxes, order: 20, shown: () => true, view: lazyView(() => import('./views'), 'ProductsScreen') },
  ],
});
