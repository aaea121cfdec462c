// Configuration of the shop's cloud project. An account made under one value
// of these signs in only with the same value, so they never change.

/** Domain of the e-mail-form login id made from the shop's phone digits. */
export const SIGN_IN_DOMAIN = 'shops.tavrelon.app';

/** Appended to passwords shorter than six characters before sign-in. */
export const SHORT_PASSWORD_SUFFIX = '#Tavrelon';
