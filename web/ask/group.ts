// The assistant: the header's "Ask" button and the panel it opens, which
// answers questions about the shop's figures and opens screens.
import { registerGroup } from '../core/registry';
import { AskButton } from './AskButton';
import { askEn, askHi } from './askDict';

registerGroup({
  id: 'ask',
  texts: { en: askEn, hi: askHi },
  header: [{ id: 'ask', order: 60, view: AskButton }],
});
