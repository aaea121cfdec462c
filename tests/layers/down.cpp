// Built by the layer test: the catalogue reaches the shop below it.
#include "shop/gst.h"
