// Configuration of the shop's cloud project. An account made under one value
// of these signs in only with the same value, so they never change.
import { PRODUCT_SITE } from '../contract';

/** Domain of the e-mail-form login id made from the shop's phone digits. */
export const SIGN_IN_DOMAIN = 'shops.tavrelon.app';

/** Appended to passwords shorter than six characters before sign-in. */
export const SHORT_PASSWORD_SUFFIX = '#Tavrelon';

/** The web configuration of the hosted cloud project. */
export interface CloudProjectConfig {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
}

const KEYS: (keyof CloudProjectConfig)[] = ['apiKey', 'authDomain', 'projectId', 'storageBucket', 'messagingSenderId', 'appId'];

/** The six values as given at build time, or null when none (or not all) are given. */
export function readProjectConfig(text: string | undefined): CloudProjectConfig | null {
  if (!text) return null;
  try {
    const v: unknown = JSON.parse(text);
    if (!v || typeof v !== 'object') return null;
    const o = v as Record<string, unknown>;
    return KEYS.every((k) => typeof o[k] === 'string' && o[k] !== '') ? (o as unknown as CloudProjectConfig) : null;
  } catch {
    return null;
  }
}

export const PROJECT_CONFIG: CloudProjectConfig | null = readProjectConfig(import.meta.env.VITE_TAVRELON_CLOUD_CONFIG);

/** The product's web site, which hosts the phone-code page. */
export const SITE_URL: string = (import.meta.env.VITE_TAVRELON_SITE_URL as string | undefined) || PRODUCT_SITE;

/** The support number of the sign-in screens' WhatsApp link (digits only). */
export const SUPPORT_WHATSAPP = '918045678900';
