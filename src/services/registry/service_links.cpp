#include "services/registry/service_links.h"

namespace qo {

// A single shared instance, created on the first call and filled in by later modules.
TServiceLinks& ServiceLinks() {
    static TServiceLinks links;
    return links;
}

} // namespace qo
