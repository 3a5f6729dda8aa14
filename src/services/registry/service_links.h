#pragma once

#include "services/registry/service_types.h"

#include <functional>

namespace qo {

class TQoMemorySession;

// Registration points of the service layer that later modules fill at start-up.
struct TServiceLinks {
    // The remote-service credentials dialog: completes the credentials in place, false when cancelled.
    // Empty: nothing can be asked, as if cancelled.
    std::function<bool(TQoMemorySession* session, const TQOHSMCredentialsUI& ui, TQOHSMCredentials& credentials)>
        AskRemoteServiceCredentials;
};

TServiceLinks& ServiceLinks();

} // namespace qo
