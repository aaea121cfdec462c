// A picked logo as the PNG data URL the shop keeps.
import { pictureDataUrl } from '../core/picture';
import { logoSize } from './rules';

export const logoDataUrl = (file: Blob): Promise<string> => pictureDataUrl(file, logoSize, 'image/png');
