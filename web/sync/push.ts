// The upload of pending records to the cloud copy, as far as the device
// watch uses it. The upload comes with the cloud copy; until then it says so,
// and nothing is reported as uploaded.
import { notAvailable } from '../core/api';

export async function pushAll(_uid: string): Promise<void> {
  throw notAvailable('push');
}
