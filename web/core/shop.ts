// The shop profile last read from the core.
import { create } from 'zustand';
import { api, errorText } from './api';
import type { ShopProfile } from './records';

export type { ShopProfile } from './records';

interface ShopState {
  shop: ShopProfile | null;
  error: string | null;
  load: () => Promise<void>;
}

export const useShop = create<ShopState>((set) => ({
  shop: null,
  error: null,
  load: async () => {
    try {
      const shop = await api.shop();
      set({ shop, error: null });
    } catch (e) {
      set({ error: errorText(e) });
    }
  },
}));
