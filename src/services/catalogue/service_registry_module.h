#pragma once

namespace qo {

// The service registry's start-up step: every settings object makes its registry, over the service-type table
// of every kind of service, and the device layer reaches HSM services through it. The shut-down step withdraws
// both links.
void ServiceRegistryStartUp();
void ServiceRegistryShutDown();

} // namespace qo
