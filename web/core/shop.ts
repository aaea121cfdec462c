// The shop profile last read from the core.
import { create } from 'zustand';
import { api, errorText } from './api';

export interface ShopProfile {
  name: string;
  setupDone: boolean;
  displayOnStart: boolean;
  counter?: string;
  cashier?: string;
  deviceCode?: string;
  phone?: string;
  upiId?: string;
  gstEnabled?: boolean;
  gstDefaultRate?: number;
  gstExclusive?: boolean;
  gstComposition?: boolean;
  roundOff?: boolean;
  gstin?: string;
  [key: string]: unknown;
}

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
      const shop = (await api.shop()) as ShopProfile;
      set({ shop, error: null });
    } catch (e) {
      set({ error: errorText(e) });
    }
  },
}));
