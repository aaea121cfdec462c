// The label studio's texts; the products screen opens the studio itself.
import { registerGroup } from '../core/registry';
import { labelsEn, labelsHi } from './dict';

registerGroup({ id: 'labels', texts: { en: labelsEn, hi: labelsHi } });
