#pragma once

#include <string>
#include <string_view>

namespace qo {

// The answer of a session-parameter lookup: whether a parameter of that name exists, and its text.
struct TSettingParam {
    bool NotFound = true;
    std::string Value;

    // A flag parameter is true only for "1".
    bool IsTrue() const { return Value == "1"; }
    // The value as a whole number; 0 when it is no number.
    int AsInteger() const;
};

// The session parameters as the settings see them: a parameter named section + "." + key (any letter case)
// overrides that setting for the session.
//
// The settings are read on the GUI thread and on the stay-on-top thread of the folder dialog, so an
// implementation answers from a consistent state while the GUI thread changes its list (it locks its list),
// and the answer is a copy that shares nothing with the list.
class ISettingParamSource {
public:
    virtual ~ISettingParamSource() = default;
    virtual TSettingParam GetSettingParam(std::string_view section, std::string_view key) const = 0;
};

} // namespace qo
