/*
 * Builds sessions and creates each companion on first request. The data module and the
 * terminal-server bridge come from registered factories and raise QOException when no factory is
 * set; the parameters are made under a mutex, and the settings in the store chosen at that moment.
 * A child copies its parent's two certificate slots when it is made and holds the parent only
 * weakly. Pen data reaches the host only after the canvas area has been fitted and has no zero
 * side. A bitmap is resized to that area unless the caller supplies one already fitted.
 */
#include "core/session/session.h"

#include "core/session/params.h"
#include "core/session/qo_memory.h"
#include "core/session/session_bitmap.h"
#include "core/settings/setting_options.h"
#include "core/settings/setting_store_choice.h"
#include "core/session/signature_stroke.h"
#include "common/qo_exception.h"
#include "common/x509_certificate.h"

namespace qo {

namespace {

// The client component that every session's bridge talks to.
constexpr char kTerminalServerProgId[] = "qots.qotcore";

// The modal result that CancelCurrentForm gives the current form to close it as cancelled.
constexpr int kModalResultCancel = 2;

} // namespace

std::shared_ptr<TQoMemorySession> TQoMemorySession::Create() {
    return std::make_shared<TQoMemorySession>(Passkey{});
}

std::shared_ptr<TQoMemorySession> TQoMemorySession::CreateWithParent(const std::shared_ptr<TQoMemorySession>& parent) {
    auto session = Create();
    if (parent) {
        session->parent_ = parent;
        session->madeWithParent_ = true;
        // The certificates are copied, not shared, so later changes to the parent's slots never
        // reach the child; an absent or empty parent certificate leaves the child's slot empty.
        session->SetBiometricDataPdfSignerCert(parent->pdfSignerCert_.get());
        session->SetBiometricDataSignerCert(parent->signerCert_.get());
    }
    return session;
}

TQoMemorySession::TQoMemorySession(Passkey) {}

TQoMemorySession::~TQoMemorySession() {
    // A companion may still use the ones after it while it goes: the data module first, the memory last.
    dataModule_.reset();
    params_.reset();
    settings_.reset();
    terminalServer_.reset();
    pdfSignerCert_.reset();
    signerCert_.reset();
    memory_.reset();
}

IDataModule& TQoMemorySession::GetDM() {
    if (!dataModule_) {
        const auto& factory = GetDataModuleFactory();
        if (!factory) {
            throw QOException("Il modulo dati della sessione non è disponibile");
        }
        dataModule_ = factory(*this);
    }
    return *dataModule_;
}

TParamsEx& TQoMemorySession::ParamsEx() {
    // The lock covers only the creation, so two threads cannot each make a TParamsEx; the returned
    // reference is then used without the session's lock.
    const std::lock_guard lock(paramsMutex_);
    if (!params_) {
        params_ = std::make_unique<TParamsEx>(this);
    }
    return *params_;
}

TSettingOptions& TQoMemorySession::GetSettingOptions() {
    if (!settings_) {
        // The store is chosen only on the first call; later changes to the start-up values do not
        // move existing settings.
        const TStoreChoice choice = ChooseSettingStore();
        settings_ = TSettingOptions::CreateWithSession(this, choice.Kind, choice.IniPath);
    }
    return *settings_;
}

namespace {

TX509Certificate& CertificateSlot(std::unique_ptr<TX509Certificate>& slot) {
    if (!slot) {
        slot = std::make_unique<TX509Certificate>();
    }
    return *slot;
}

void SetCertificateSlot(std::unique_ptr<TX509Certificate>& slot, const TX509Certificate* certificate) {
    // An empty certificate frees the slot rather than storing it, so the Exists checks stay false
    // until real content is set.
    if (certificate && !certificate->IsEmpty()) {
        slot = std::make_unique<TX509Certificate>(*certificate);
    } else {
        slot.reset();
    }
}

} // namespace

TX509Certificate& TQoMemorySession::GetBiometricDataPdfSignerCert() {
    return CertificateSlot(pdfSignerCert_);
}
TX509Certificate& TQoMemorySession::GetBiometricDataSignerCert() {
    return CertificateSlot(signerCert_);
}

void TQoMemorySession::SetBiometricDataPdfSignerCert(const TX509Certificate* certificate) {
    SetCertificateSlot(pdfSignerCert_, certificate);
}

void TQoMemorySession::SetBiometricDataSignerCert(const TX509Certificate* certificate) {
    SetCertificateSlot(signerCert_, certificate);
}

bool TQoMemorySession::BiometricDataPdfSignerCertExists() const {
    // A slot that the getter filled with an empty certificate still counts as absent.
    return pdfSignerCert_ && !pdfSignerCert_->IsEmpty();
}
bool TQoMemorySession::BiometricDataSignerCertExists() const {
    return signerCert_ && !signerCert_->IsEmpty();
}

const ISettingParamSource& TQoMemorySession::SettingParams() {
    return ParamsEx();
}

void TQoMemorySession::ApplyLanguage() {
    if (DataModuleAvailable()) {
        GetDM().ApplyLanguage();
    }
}

ITerminalServerBridge& TQoMemorySession::TerminalServer() {
    if (!terminalServer_) {
        const auto& factory = GetTerminalServerFactory();
        if (!factory) {
            throw QOException("Il collegamento con il client di Terminal Server non è disponibile");
        }
        terminalServer_ = factory(*this, kTerminalServerProgId);
    }
    return *terminalServer_;
}

TQoMemory& TQoMemorySession::GetMemory() {
    if (!memory_) {
        memory_ = std::make_unique<TQoMemory>(*this);
    }
    return *memory_;
}

void TQoMemorySession::CancelCurrentForm() {
    // The form is looked up through the parent in a child session, but OnCancel is read directly
    // and is always this session's own.
    if (const auto form = GetCurrentForm()) {
        form->SetModalResult(kModalResultCancel);
    }
    if (OnCancel) {
        OnCancel(*this);
    }
}

// FitCanvasArea runs first because it sizes the area; a fit that still leaves width or height at 0
// blocks forwarding all the same.
bool TQoMemorySession::CanvasAreaFits() {
    auto& params = ParamsEx();
    return params.FitCanvasArea() && !params.IsCanvasAreaUnset();
}

void TQoMemorySession::NotifyStroke(const TSignatureStroke& stroke) {
    if (!CanvasAreaFits()) {
        return;
    }
    // In a child session the parent's handler runs, but it receives the child as its session
    // argument.
    if (const auto event = GetStrokeEvent()) {
        event(*this, stroke);
    }
}

void TQoMemorySession::NotifyBitmaps(const TSessionBitmap& bitmap, const TSessionBitmap* fittedBitmap) {
    if (!CanvasAreaFits()) {
        return;
    }
    const auto event = GetBitmapsEvent();
    if (!event) {
        return;
    }
    // A fitted bitmap is passed on as given; its size is not checked against the canvas area.
    if (fittedBitmap) {
        event(*this, *fittedBitmap);
        return;
    }
    auto& params = ParamsEx();
    // The sizes read here are those that FitCanvasArea has just set inside CanvasAreaFits.
    event(*this, bitmap.Resized(params.GetBiometricDataCanvasAreaWidth(), params.GetBiometricDataCanvasAreaHeight()));
}

} // namespace qo
