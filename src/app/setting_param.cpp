/*
 * Reads a parameter's stored text as an integer; text that does not parse gives 0.
 */
#include "app/setting_param.h"

#include "app/setting_store.h"

namespace qo {

int TSettingParam::AsInteger() const {
    return ParseStoredInteger(Value).value_or(0);
}

} // namespace qo
