// Phone numbers as the shop types them, and the helpers of the cloud sign-in.
import { parsePhoneNumberFromString, type CountryCode, getCountries, getCountryCallingCode } from 'libphonenumber-js';
import { SIGN_IN_DOMAIN, SHORT_PASSWORD_SUFFIX } from './cloud/config';

export interface ParsedPhone {
  full: string;
  iso: string;
  national: string;
}

export function parsePhone(text: string, region: string = 'IN'): ParsedPhone | null {
  const trimmed = (text ?? '').trim();
  if (!trimmed) return null;
  const international = trimmed.startsWith('+') || trimmed.startsWith('00');
  const digits = trimmed.replace(/\D/g, '');
  if (digits.length < 6 || digits.length > 17) return null;
  const country = region as CountryCode;
  let number;
  if (international) {
    number = parsePhoneNumberFromString('+' + (trimmed.startsWith('00') ? digits.slice(2) : digits));
  } else {
    number = parsePhoneNumberFromString(digits, country);
    if (!number || !number.isValid()) {
      let code = '';
      try {
        code = getCountryCallingCode(country);
      } catch {
        code = '';
      }
      if (code && digits.startsWith(code)) {
        const withCode = parsePhoneNumberFromString('+' + digits);
        if (withCode && withCode.isValid()) number = withCode;
      }
    }
  }
  if (!number || !number.isPossible()) return null;
  return {
    full: number.countryCallingCode + number.nationalNumber,
    iso: number.country ?? region,
    national: number.formatNational().replace(/^0/, '').trim(),
  };
}

/**
 * A ten-digit phone field's value as typed: the digits, with the country code of 12 digits ("+91 98220 12314",
 * "91 9822012314") or the trunk 0 of 11 ("09822012314") taken off. Anything else stays as typed, never cut, so
 * the save can refuse it.
 */
export function typedMobile(text: string): string {
  const d = (text ?? '').replace(/\D/g, '');
  if (d.length === 12 && d.startsWith('91')) return d.slice(2);
  if (d.length === 11 && d.startsWith('0')) return d.slice(1);
  return d;
}

/** A customer's mobile number as the core keeps it: ten digits, the first 6 to 9. */
export const isMobile = (digits: string): boolean => /^[6-9]\d{9}$/.test(digits);

export function phoneDigits(text: string, region: string = 'IN'): string | null {
  return parsePhone(text, region)?.full ?? null;
}

export function signInEmail(fullDigits: string): string {
  return `${fullDigits}@${SIGN_IN_DOMAIN}`;
}

export function signInPassword(typed: string): string {
  return Array.from(typed).length >= 6 ? typed : typed + SHORT_PASSWORD_SUFFIX;
}

export type SignInErrorKind = 'wrong' | 'too_many' | 'offline' | 'disabled' | 'other';

const ERROR_KINDS: Record<string, SignInErrorKind> = {
  'auth/invalid-credential': 'wrong',
  'auth/wrong-password': 'wrong',
  'auth/user-not-found': 'wrong',
  'auth/invalid-email': 'wrong',
  'auth/invalid-login-credentials': 'wrong',
  'auth/too-many-requests': 'too_many',
  'auth/network-request-failed': 'offline',
  'auth/internal-error': 'offline',
  'auth/user-disabled': 'disabled',
};

export function signInErrorKind(code?: string | null): SignInErrorKind {
  return (code && ERROR_KINDS[code]) || 'other';
}

export function isStaffAccount(uid: string, claims?: Record<string, unknown> | null): boolean {
  const shop = typeof claims?.shop === 'string' ? claims.shop : '';
  const role = typeof claims?.role === 'string' ? claims.role : '';
  return (shop !== '' && shop !== uid) || (role !== '' && role !== 'owner');
}

/** The calling code's digits of a two-letter country; empty when unknown. */
export function countryCallingCode(iso: string): string {
  try {
    return getCountryCallingCode(iso as CountryCode);
  } catch {
    return '';
  }
}

/** The two-letter codes of every country that parsePhone knows. */
export function supportedCountries(): string[] {
  return getCountries();
}
