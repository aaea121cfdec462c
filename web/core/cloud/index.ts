// The cloud adapter in use.
import type { CloudAdapter } from './adapter';
import { createLocalCloud } from './local';

export type { CloudAdapter, CloudUser, CloudError } from './adapter';

export const cloud: CloudAdapter = createLocalCloud();
