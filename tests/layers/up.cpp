// Built by the layer test, and must not build: billing sits above the
// catalogue, so the catalogue's layer does not see it.
#include "billing/bills.h"
