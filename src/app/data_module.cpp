#include "app/data_module.h"

#include "core/messages/message_layer.h"
#include "core/session/session.h"
#include "core/session/session_language.h"
#include "common/qo_exception.h"

namespace qo {

TDM::TDM(TQoMemorySession& session) : session_(session), lang_(kDataModuleTable) {
    ApplyLanguage();
}

TDM::~TDM() = default;

void TDM::ApplyLanguage() {
    SetLanguageFromSession(session_, lang_);
}

void TDM::SetLastError(int code, const std::string& text) {
    if (code == kSignatureCancelledCode && lastErrorCode_ != 0) {
        return;
    }
    if (messageCount_ == 0) {
        messageCount_ = 1;
    }
    lastErrorCode_ = code;
    lastErrorText_ = text.empty() && code != kReadyTextCode ? GetMessageTextByCode(&session_, code, {}) : text;
}

void TDM::ResetLastError() {
    messageCount_ = 0;
    lastErrorText_.clear();
}

TDM& GetTDM(TQoMemorySession& session) {
    auto* dataModule = dynamic_cast<TDM*>(&session.GetDM());
    if (!dataModule) {
        throw QOException("Il modulo dati della sessione non è del tipo atteso");
    }
    return *dataModule;
}

void RegisterDataModule() {
    SetDataModuleFactory([](TQoMemorySession& session) { return std::make_unique<TDM>(session); });
}

void UnregisterDataModule() {
    SetDataModuleFactory({});
}

} // namespace qo
