#pragma once

#include "core/settings/setting_param.h"

namespace qo {

// The settings object's view of its session: the source of parameter overrides and of the data module
// whose translations follow a language change. The session implements it; the settings object borrows it.
class ISettingSession {
public:
    virtual ~ISettingSession() = default;

    // The session's parameters (created on first use). May be asked on the stay-on-top thread as well,
    // so creating them on first use must be safe against the GUI thread doing the same.
    virtual const ISettingParamSource& SettingParams() = 0;

    // After a language change: the session's data module (created on first use) switches its translations
    // to the session's language.
    virtual void ApplyLanguage() = 0;
};

} // namespace qo
