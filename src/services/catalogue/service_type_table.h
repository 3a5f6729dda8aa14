#pragma once

#include "services/registry/service_types.h"

#include <span>

namespace qo {

// The service-type table: every kind of service that a section of the services store may name, by its type id.
// The registries that the service registry's start-up step makes load their services through it.
std::span<const TServiceInfo> ServiceTypeTable();

} // namespace qo
