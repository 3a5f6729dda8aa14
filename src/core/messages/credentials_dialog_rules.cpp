/*
 * Applies the credentials dialog's rules to a snapshot of its edits: whether OK may be pressed,
 * and which edit takes the focus, both treating a hidden password or OTP panel as filled.
 */
#include "core/messages/credentials_dialog_rules.h"

#include "common/secure_wipe.h"
#include "common/text_utils.h"

namespace qo {

CredentialsEditState::~CredentialsEditState() {
    WipeString(Password);
    WipeString(Otp);
}

bool CredentialsOkEnabled(const CredentialsEditState& edits) {
    return !IsBlank(edits.User) && (!edits.PasswordShown || !IsBlank(edits.Password)) &&
           (!edits.OtpShown || !IsBlank(edits.Otp));
}

// The checks run in the order user, password, OTP, so the user name wins when several are blank.
std::optional<CredentialsEdit> FirstBlankCredentialsEdit(const CredentialsEditState& edits) {
    if (IsBlank(edits.User)) {
        return CredentialsEdit::User;
    }
    if (edits.PasswordShown && IsBlank(edits.Password)) {
        return CredentialsEdit::Password;
    }
    if (edits.OtpShown && IsBlank(edits.Otp)) {
        return CredentialsEdit::Otp;
    }
    return std::nullopt;
}

} // namespace qo
