import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import '../core/groups';
import { useLang } from '../core/i18n';
import { useShop } from '../core/shop';
import { RulesPage } from './SellingPages';

const sent: number[] = [];
const shop = (dailyTargetPaise: number) =>
  ({ name: 'Test', setupDone: true, displayOnStart: false, dailyTargetPaise }) as never;

beforeEach(() => {
  sent.length = 0;
  useLang.setState({ lang: 'en', langChosen: true });
  useShop.setState({ shop: shop(150050) });
  installBackend({
    setDailyTarget: async (paise) => {
      sent.push(paise as number);
      return null;
    },
    shop: async () => shop(sent.at(-1) ?? 150050),
  });
});
afterEach(cleanup);

describe('the daily target', () => {
  it('keeps what is being typed when the shop reloads under it, and saves it on leaving', async () => {
    const { container } = render(<RulesPage />);
    const field = container.querySelector('input[name=daily-target]') as HTMLInputElement;
    expect(field.value).toBe('1500.5');
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: '' } });
    // A reload from an earlier save lands while the field is being cleared.
    act(() => useShop.setState({ shop: shop(150050) }));
    act(() => useShop.setState({ shop: shop(99900) }));
    expect(field.value).toBe('');
    await act(async () => {
      fireEvent.blur(field);
    });
    expect(sent).toEqual([0]);
  });

  it('shows a target changed elsewhere while the field is not in use', () => {
    const { container } = render(<RulesPage />);
    act(() => useShop.setState({ shop: shop(250000) }));
    expect((container.querySelector('input[name=daily-target]') as HTMLInputElement).value).toBe('2500');
  });
});
