/*
 * Keeps one process-wide slot for each companion: the data-module factory, the terminal-server
 * factory and the canvas fitter. Setters replace a slot's function, and getters return a reference
 * to that same slot, so a held reference sees every later Set call.
 */
#include "core/session/session_companions.h"

namespace qo {

namespace {

// Set by the modules' start-up steps on the GUI thread, before any session asks for them.
DataModuleFactory& DataModuleFactorySlot() {
    // A function-local static, built on first use and empty until a setter fills it.
    static DataModuleFactory factory;
    return factory;
}

TerminalServerFactory& TerminalServerFactorySlot() {
    static TerminalServerFactory factory;
    return factory;
}

CanvasAreaFitter& CanvasAreaFitterSlot() {
    static CanvasAreaFitter fitter;
    return fitter;
}

} // namespace

void SetDataModuleFactory(DataModuleFactory factory) {
    DataModuleFactorySlot() = std::move(factory);
}
void SetTerminalServerFactory(TerminalServerFactory factory) {
    TerminalServerFactorySlot() = std::move(factory);
}
void SetCanvasAreaFitter(CanvasAreaFitter fitter) {
    CanvasAreaFitterSlot() = std::move(fitter);
}

bool DataModuleAvailable() {
    // An empty std::function converts to false, so this answers false before any factory is set
    // and again after an empty one is set.
    return static_cast<bool>(DataModuleFactorySlot());
}
const DataModuleFactory& GetDataModuleFactory() {
    return DataModuleFactorySlot();
}
const TerminalServerFactory& GetTerminalServerFactory() {
    return TerminalServerFactorySlot();
}
const CanvasAreaFitter& GetCanvasAreaFitter() {
    return CanvasAreaFitterSlot();
}

} // namespace qo
