// The one interface through which the front end reaches the cloud sign-in and
// document service. The local implementation is the default; a hosted one is
// chosen when a cloud project configuration is supplied.

export interface CloudUser {
  uid: string;
  email: string;
}

/** Failures carry the sign-in service's error codes (`auth/...`). */
export interface CloudError {
  code: string;
  message: string;
}

export interface CloudAdapter {
  /** Follows the signed-in account; called at once with the current state. */
  onAuthChange(cb: (user: CloudUser | null) => void): () => void;
  signIn(email: string, password: string): Promise<CloudUser>;
  signUp(email: string, password: string): Promise<CloudUser>;
  signOut(): Promise<void>;
  /** The claims of the signed-in account's token. */
  claims(): Promise<Record<string, unknown>>;
  getDoc(path: string): Promise<Record<string, unknown> | null>;
  setDoc(path: string, data: Record<string, unknown>): Promise<void>;
}
