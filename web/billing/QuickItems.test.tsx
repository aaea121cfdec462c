import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import { OWNER_PERMS, useSession } from '../core/session';
import './group';
import { QuickItems } from './QuickItems';
import { generalItem } from './rules';

afterEach(cleanup);

describe('a quick tile', () => {
  const pinned: [number, boolean][] = [];
  beforeEach(() => {
    pinned.length = 0;
    localStorage.clear();
    const tea = generalItem('Tea 250g', 12_000, { id: 4 });
    installBackend({
      productCategories: () => Promise.resolve([]),
      quickItems: (tab: string) => Promise.resolve(tab === 'fav' ? { items: [], total: 0 } : { items: [tea], total: 1 }),
      setFavourite: (id: number, on: boolean) => {
        pinned.push([id, on]);
        return Promise.resolve(null);
      },
    } as never);
    useSession.setState({ info: { role: 'owner', perms: OWNER_PERMS } } as never);
  });

  it('is one Tab stop, pinned from the keyboard by Shift+F10 or the menu key', async () => {
    render(<QuickItems />);
    const tile = await screen.findByRole('button', { name: /Tea 250g/ });
    expect(tile.querySelectorAll('button, [tabindex]')).toHaveLength(0);
    expect(tile.getAttribute('aria-keyshortcuts')).toBe('Shift+F10');
    fireEvent.keyDown(tile, { key: 'F10', shiftKey: true });
    fireEvent.keyDown(tile, { key: 'ContextMenu' });
    await waitFor(() => expect(pinned).toEqual([[4, true], [4, true]]));
  });

  it('left before its first answer, opens next time on top sellers while there are no favourites', async () => {
    const first = render(<QuickItems />);
    first.unmount();
    render(<QuickItems />);
    expect(await screen.findByRole('button', { name: /Tea 250g/ })).toBeTruthy();
  });
});
