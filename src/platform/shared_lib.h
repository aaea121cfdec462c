// Libraries opened at first use. Printing and the HTTP client pull in some
// forty libraries between them (TLS, Kerberos, LDAP, D-Bus, Avahi); linking
// them would make every start map and relocate all of them, though most
// starts never print or go online before the window is up.
#pragma once

#include <string>

#include "base/error.h"

namespace tv::platform {

// The library of that file name, opened once for the process and never
// closed; an error names the library and the loader's reason.
Result<void*> open_shared_lib(const char* file);

Result<void*> symbol_address(void* lib, const char* file, const char* name);

// The symbol `name` of an opened library as the function pointer `out`.
template <class Fn>
Status bind_symbol(void* lib, const char* file, const char* name, Fn& out) {
  TV_TRY(void* p, symbol_address(lib, file, name));
  out = reinterpret_cast<Fn>(p);
  return {};
}

// The table of functions that `Load` fills, loaded on the first call and kept
// for the process, or the reason it could not be.
template <class Api, Result<Api> (*Load)()>
Result<const Api*> loaded_api() {
  static const Result<Api> api = Load();
  if (!api) return api.error();
  return &api.value();
}

}  // namespace tv::platform
