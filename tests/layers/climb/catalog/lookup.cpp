// Read by the layer test, never built: each include climbs out of the
// catalogue's folder into billing's, and must be caught.
#include "../billing/season_sales.h"
#include "catalog/../billing/bills.h"
// These stay inside the layer's root and must pass.
#include "catalog/lookup.h"
#include <vector>
