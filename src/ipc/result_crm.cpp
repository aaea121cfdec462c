/*
 * Writes a customer segment as its name, not its code.
 */
#include "ipc/result_crm.h"

namespace tv {

void to_json(ipc::ojson& j, CrmSegment s) { j = std::string(crm_segment_name(s)); }

}  // namespace tv
