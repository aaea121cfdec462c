// Following this PC's device record in the cloud account. The device list
// and its removal come with the cloud account; until then nothing is watched.
export function watchDevice(_uid: string, _onRemoved: () => void): () => void {
  return () => {};
}
