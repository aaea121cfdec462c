// The growth screens: the Grow hub in the nav place `loyalty`, and the texts
// of its pieces.
import { registerGroup } from '../core/registry';
import { growSegmentsEn, growSegmentsHi } from './segmentTexts';

registerGroup({ id: 'growSegments', texts: { en: growSegmentsEn, hi: growSegmentsHi } });
