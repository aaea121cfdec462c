// The cloud adapter in use: the hosted one when a cloud project configuration
// was supplied at build time, else the local one.
import type { CloudAdapter } from './adapter';
import { PROJECT_CONFIG } from './config';
import { createFirebaseCloud } from './firebase';
import { createLocalCloud } from './local';

export type { CloudAdapter, CloudUser, CloudError, CodeConfirmation, DocData, DocSnap } from './adapter';
export { CloudTime, SERVER_TIME, errorCode } from './adapter';

export const cloud: CloudAdapter = PROJECT_CONFIG ? createFirebaseCloud(PROJECT_CONFIG) : createLocalCloud();
