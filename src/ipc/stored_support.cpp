/*
 * Reads the stored problem array as a whole, or returns an error.
 */
#include "ipc/stored_support.h"

#include "ipc/stored_text.h"

namespace tv::ipc {

Result<std::vector<Problem>> problem_list_from_text(std::string_view text) {
  return read_stored<std::vector<Problem>>(text);
}

}  // namespace tv::ipc
