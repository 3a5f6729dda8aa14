/*
 * Parses the parameter text with ParseStoredInteger; text giving no number reads 0.
 */
#include "core/settings/setting_param.h"

#include "core/settings/setting_store.h"

namespace qo {

int TSettingParam::AsInteger() const {
    return ParseStoredInteger(Value).value_or(0);
}

} // namespace qo
