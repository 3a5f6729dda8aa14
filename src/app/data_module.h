#pragma once

#include "core/session/session_companions.h"
#include "core/texts/translation_catalogue.h"

#include <string>

namespace qo {

class TQoMemorySession;

// The session's data module: one per session, created by the session on first use and freed with it. So far it
// carries the translation component of the foundation's "IDS_" texts and the record of reported messages; the
// device storage and session, HTTP, signing and time-stamps join it as they are built.
class TDM : public IDataModule {
public:
    // CreateWithSession followed by the creation handler, which applies the session's language.
    explicit TDM(TQoMemorySession& session);
    ~TDM() override;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    TQoMemorySession& Session() const { return session_; }

    // No device session is kept yet.
    const IOpenDeviceSession* GetDeviceSession() const override { return nullptr; }

    // The translation component: the data module's table in the session's language.
    const Translator& Lang() const override { return lang_; }
    // Sets Lang to the session's language; the language setting's writer calls it after a change.
    void ApplyLanguage() override;

    // The document being worked on, shown in the captions of the message boxes. Nothing in this program sets
    // it, so it stays empty there; hosts of the foundation set it.
    const std::string& DocumentName() const override { return documentName_; }
    void SetDocumentName(std::string name) { documentName_ = std::move(name); }

    // The record of reported messages: errors and warnings since the last reset, and the last error.
    int MessageCount() const { return messageCount_; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    int LastErrorCode() const { return lastErrorCode_; }
    void CountMessage() override { ++messageCount_; }
    // Records the error. A cancellation (code 12) never replaces an error already recorded. An empty text of a
    // code other than 1000 is replaced by the message text of the code.
    void SetLastError(int code, const std::string& text) override;
    // Clears the count and the text; the code stays.
    void ResetLastError();

private:
    TQoMemorySession& session_;
    Translator lang_;
    std::string documentName_;
    int messageCount_ = 0;
    std::string lastErrorText_;
    int lastErrorCode_ = 0;
};

// The session's data module (created on first use).
TDM& GetTDM(TQoMemorySession& session);

// The data module's start-up step: sessions create a TDM as their data module from now on; the shut-down step
// withdraws it.
void RegisterDataModule();
void UnregisterDataModule();

} // namespace qo
