// Until billing lands, `save_bill` and `update_bill` read their drafts, so
// that a malformed draft is refused with its argument text, and then answer
// that saving is not available.
#include "app/commands.h"
#include "ipc/args_bill.h"

namespace tv {

void register_draft_commands(CommandTable& t) {
  t.define("save_bill", [](Invocation& in) {
    BillDraft draft;
    if (!in.arg("draft", draft)) return in.refusal();
    return reply_error(not_available("save_bill"));
  });
  t.define("update_bill", [](Invocation& in) {
    int64_t id;
    BillDraft draft;
    if (!in.arg("id", id) || !in.arg("draft", draft)) return in.refusal();
    return reply_error(not_available("update_bill"));
  });
}

}  // namespace tv
