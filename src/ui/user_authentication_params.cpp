#include "ui/user_authentication_params.h"

#include "app/main_window_state.h"
#include "common/secure_wipe.h"

namespace qo {

namespace {

constexpr int kClientWidth = 367;
constexpr int kClientHeight = 200;
constexpr int kHeaderHeight = 49;
constexpr int kMargin = 16;
constexpr int kEditWidth = kClientWidth - 2 * kMargin;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = kClientHeight - kButtonHeight - 12;

constexpr int mrOk = 1;
constexpr int mrCancel = 2;

QString Text(const Translator& lang, std::string_view key) {
    return QString::fromUtf8(lang.Text(key).data(), static_cast<qsizetype>(lang.Text(key).size()));
}

} // namespace

TformUserAuthenticationParams::TformUserAuthenticationParams(QWidget* owner, TQoMemorySession*)
    : QDialog(owner), lang_("TformUserAuthenticationParams"), labelTitle_(this), labelUsername_(this),
      editUsername_(this), labelPassword_(this), editPassword_(this), buttonOK_(this), buttonCancel_(this) {
    setObjectName(QStringLiteral("formUserAuthenticationParams"));
    setWindowTitle(Text(lang_, "Caption"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);

    labelTitle_.setGeometry(0, 0, kClientWidth, kHeaderHeight);
    labelTitle_.setAutoFillBackground(true);
    labelTitle_.setStyleSheet(QStringLiteral("background: white; font-weight: bold; padding-left: 12px;"));
    labelTitle_.setTextFormat(Qt::PlainText);
    labelTitle_.setText(Text(lang_, "Title"));

    labelUsername_.setText(Text(lang_, "UsernameLabel"));
    labelUsername_.setGeometry(kMargin, 60, kEditWidth, 16);
    editUsername_.setObjectName(QStringLiteral("editUsername"));
    editUsername_.setGeometry(kMargin, 76, kEditWidth, 21);
    labelUsername_.setBuddy(&editUsername_);

    labelPassword_.setText(Text(lang_, "PasswordLabel"));
    labelPassword_.setGeometry(kMargin, 106, kEditWidth, 16);
    editPassword_.setObjectName(QStringLiteral("editPassword"));
    editPassword_.setGeometry(kMargin, 122, kEditWidth, 21);
    editPassword_.setEchoMode(QLineEdit::Password);
    editPassword_.setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    labelPassword_.setBuddy(&editPassword_);

    buttonOK_.setObjectName(QStringLiteral("buttonOK"));
    buttonOK_.setText(Text(lang_, "buttonOK.Caption"));
    buttonOK_.setGeometry(kClientWidth - kMargin - 2 * kButtonWidth - 6, kButtonTop, kButtonWidth, kButtonHeight);
    buttonOK_.setDefault(true);
    buttonCancel_.setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel_.setText(Text(lang_, "buttonCancel.Caption"));
    buttonCancel_.setGeometry(kClientWidth - kMargin - kButtonWidth, kButtonTop, kButtonWidth, kButtonHeight);
    connect(&buttonOK_, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(&buttonCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // OK starts enabled; only a change of either text weighs it again.
    connect(&editUsername_, &QLineEdit::textChanged, this, [this] { editUsernameChange(); });
    connect(&editPassword_, &QLineEdit::textChanged, this, [this] { editUsernameChange(); });
}

void TformUserAuthenticationParams::editUsernameChange() {
    std::string password = editPassword_.text().toStdString();
    const TStringWiper wipePassword(password);
    buttonOK_.setEnabled(AccessDataEntered(editUsername_.text().toStdString(), password));
}

bool EditAccessData(QWidget* owner, TQoMemorySession* session, std::string& user, std::string& password) {
    TformUserAuthenticationParams form(owner, session);
    form.editUsername().setText(QString::fromStdString(user));
    form.editPassword().setText(QString::fromStdString(password));
    if (form.exec() != mrOk) {
        return false;
    }
    user = form.editUsername().text().toStdString();
    WipeString(password);
    password = form.editPassword().text().toStdString();
    return true;
}

} // namespace qo
