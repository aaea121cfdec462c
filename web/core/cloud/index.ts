// The cloud adapter in use: the hosted one when a cloud project configuration
// was supplied at build time, else the local one.
import type { CloudAdapter } from './adapter';
import { PROJECT_CONFIG } from './config';
import { createFirebaseCloud } from './firebase';
import { createLocalCloud } from './local';

export type {
  BatchWrite, CloudAdapter, CloudTx, CloudUser, CloudError, CodeConfirmation, CollectionSnap, DocData, DocSnap, DocWatchSnap,
  ListenQuery, PageQuery,
} from './adapter';
export { CloudTime, DOC_ID, SERVER_TIME, errorCode } from './adapter';

// The build-time test keeps the SDK out of a build without a configuration.
export const cloud: CloudAdapter =
  import.meta.env.VITE_TAVRELON_CLOUD_CONFIG && PROJECT_CONFIG ? createFirebaseCloud(PROJECT_CONFIG) : createLocalCloud();
