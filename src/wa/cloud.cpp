#include "wa/cloud.h"

namespace tv {

CloudSent wa_cloud_send(const CloudConfig&, std::string_view, std::string_view, std::string_view,
                        const std::vector<std::string>&, std::string_view) {
  return CloudError{CloudError::Setup, "sending through the Business API is not available in this build"};
}

}  // namespace tv
