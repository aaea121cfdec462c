// The upload of pending records to the cloud copy, as far as the device
// watch uses it. The upload loop comes with the cloud copy; until then
// nothing is sent and the callers go on with what is left.
export async function pushAll(_uid: string): Promise<void> {}
