import { afterEach, describe, expect, it } from 'vitest';
import { useLang } from './i18n';
import { shownAt } from './days';
import { monthName, screenDate } from '../suppliers/rules';
import { waTime } from '../wa/rules';
import { bill as sampleBill } from '../printing/fixtures';
import { billChatText } from '../printing/messages';

afterEach(() => useLang.setState({ lang: 'en' }));

describe('dates on Hindi screens', () => {
  const at = new Date(2026, 11, 17, 15, 26).getTime();
  it('are in Hindi wherever the screen shows them, and in English on English screens', () => {
    useLang.setState({ lang: 'hi' });
    expect([screenDate(at), monthName('2026-12'), waTime(at), shownAt(at, 'dayMonth')])
      .toEqual(['17 दिस॰ 26', 'दिस॰', '17 दिस॰, दोपहर 3:26', '17 दिस॰']);
    useLang.setState({ lang: 'en' });
    expect([screenDate(at), monthName('2026-12'), waTime(at)]).toEqual(['17 Dec 26', 'Dec', '17 Dec, 3:26 pm']);
  });
  it('stay in English on the bill message, which is written in English', () => {
    useLang.setState({ lang: 'hi' });
    expect(billChatText(sampleBill({ timestamp: at }), 'Shop')).toContain('17/12/2026');
  });
});
