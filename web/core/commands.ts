// The facade's types, built from the generated contract: one method per core
// command, named in lower camel case (`shop_info` is `shop`). A built command's
// method takes its arguments in key order and answers its result record; a
// command the core lists without a body (`NOT_BUILT`) stays loose.
import {
  COMMAND_KEYS, NOT_BUILT,
  type CommandArgs, type CommandName, type CommandParams, type CommandResults, type NotBuiltCommand,
} from './contract';

export { COMMAND_KEYS, NOT_BUILT };
export type { CommandArgs, CommandName, CommandParams, CommandResults };

/** A command that has a body in this build. */
export type BuiltCommand = keyof CommandResults & keyof CommandParams;
export type { NotBuiltCommand };

type Camel<S extends string> = S extends `${infer H}_${infer T}` ? `${H}${Capitalize<Camel<T>>}` : S;
export type MethodName<C extends string> = C extends 'shop_info' ? 'shop' : Camel<C>;

export type ResultOf<C extends string> = C extends keyof CommandResults ? CommandResults[C] : unknown;
export type ParamsOf<C extends string> = C extends keyof CommandParams ? CommandParams[C] : unknown[];

export type CommandMethod<C extends CommandName> = (...args: ParamsOf<C>) => Promise<ResultOf<C>>;

export type CommandMethods = { [C in CommandName as MethodName<C>]: CommandMethod<C> };

/** Methods the facade writes by hand: raw bodies, defaults and the opener. */
type Special = 'readSheet' | 'printPicture' | 'importProducts' | 'saveImportSample' | 'loyaltySetMember';

type MemberArgs = CommandArgs['loyalty_set_member'];

export interface Api extends Omit<CommandMethods, Special> {
  readSheet(file: File | (Blob & { name?: string })): Promise<ResultOf<'read_sheet'>>;
  printPicture(bytes: Uint8Array, widthBytes: number, drawer: boolean): Promise<ResultOf<'print_picture'>>;
  importProducts(rows: CommandParams['import_products'][0], updateExisting?: boolean): Promise<ResultOf<'import_products'>>;
  saveImportSample(sizes?: boolean | null): Promise<ResultOf<'save_import_sample'>>;
  loyaltySetMember(
    customerId: MemberArgs['customerId'], member?: Omit<MemberArgs, 'customerId'>,
  ): Promise<ResultOf<'loyalty_set_member'>>;
  openWhatsApp(url: string): Promise<void>;
}

export function methodName(command: string): string {
  if (command === 'shop_info') return 'shop';
  return command.replace(/_([a-z0-9])/g, (_m, c: string) => c.toUpperCase());
}

/** A method of a command without a body in this build: a stand-in may take any arguments. */
type LooseMethod = (...args: never[]) => Promise<unknown>;
export type BuiltMethod = MethodName<BuiltCommand> | 'openWhatsApp';

/**
 * A stand-in backend (the browser-only mock, a test's): each method it has
 * answers a built command in the command's own result type.
 */
export type Backend = { [K in keyof Api]?: K extends BuiltMethod ? Api[K] : LooseMethod };
