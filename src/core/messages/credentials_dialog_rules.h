#pragma once

#include <optional>
#include <string>
#include <utility>

namespace qo {

// The edits of a remote-service credentials dialog as its rules read them: the texts, and whether the
// password and OTP panels show. The secrets are wiped when a copy goes.
struct CredentialsEditState {
    std::string User;
    std::string Password;
    std::string Otp;
    bool PasswordShown = true;
    bool OtpShown = true;

    ~CredentialsEditState();
    CredentialsEditState() = default;
    CredentialsEditState(std::string user, std::string password, std::string otp, bool passwordShown, bool otpShown)
        : User(std::move(user)), Password(std::move(password)), Otp(std::move(otp)), PasswordShown(passwordShown),
          OtpShown(otpShown) {}
    CredentialsEditState(const CredentialsEditState&) = default;
    CredentialsEditState& operator=(const CredentialsEditState&) = delete;
};

enum class CredentialsEdit { User, Password, Otp };

// OK is enabled exactly when the trimmed user name is not blank and every shown secret is not blank.
bool CredentialsOkEnabled(const CredentialsEditState& edits);
// The edit that takes the focus when the dialog shows: the first blank one among the user name and the shown
// password and OTP; none when every one holds text.
std::optional<CredentialsEdit> FirstBlankCredentialsEdit(const CredentialsEditState& edits);

} // namespace qo
