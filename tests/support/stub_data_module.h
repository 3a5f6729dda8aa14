#pragma once

// A data module for session tests that need none of the real one: the foundation's translations in Italian, no
// document, and a record that counts nothing. Tests derive from it and override what they probe.

#include "core/session/session_companions.h"

namespace qo::test {

class StubDataModule : public IDataModule {
public:
    const IOpenDeviceSession* GetDeviceSession() const override { return nullptr; }
    void ApplyLanguage() override {}
    const Translator& Lang() const override { return lang_; }
    const std::string& DocumentName() const override { return documentName_; }
    void CountMessage() override {}
    void SetLastError(int, const std::string&) override {}

private:
    Translator lang_{kDataModuleTable};
    std::string documentName_;
};

} // namespace qo::test
