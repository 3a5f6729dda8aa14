/*
 * Builds the candidate list for the device-choice window and hands the window to the UI port.
 * CreateWithSession sets up an empty dialog. CreatePCSC also enumerates the PC/SC readers: before
 * each reader is connected in turn, the connector's card-active handler is set, and it appends a
 * candidate named after the reader being used. CaptionAndPrompt picks texts from the form's
 * translation table by whether HSM or software candidates are present. ShowModal packs the
 * candidates, their images and the remember-box state into one request for the port.
 */
#include "devices/cards/card_reader_dialog.h"

#include "common/program_log.h"
#include "common/text_utils.h"
#include "core/session/session.h"
#include "core/session/session_language.h"
#include "core/settings/setting_options.h"
#include "core/texts/translation_catalogue.h"

namespace qo {

namespace {

// Translation table that CaptionAndPrompt looks its texts up in.
constexpr std::string_view kFormTable = "TformCardReader";

} // namespace

// Image 1 is never returned; card kinds and any unlisted kind all share image 0.
int GetDeviceImageIndex(TSmartCardType kind) {
    switch (kind) {
    case scHSM:
        return 2;
    case scLocalStorage:
        return 3;
    case scFileSystem:
        return 4;
    case scWinStorage:
        return 5;
    default:
        return 0;
    }
}

TCardReaderDialog::TCardReaderDialog(TQoMemorySession& session) : session_(session) {}

std::unique_ptr<TCardReaderDialog> TCardReaderDialog::CreateWithSession(TQoMemorySession& session) {
    std::unique_ptr<TCardReaderDialog> dialog(new TCardReaderDialog(session));
    // rememberVisible_ starts true and only this factory changes it, so CreatePCSC, which builds
    // on it, gets the same rule.
    dialog->rememberVisible_ = !SameText(session.GetSettingOptions().GetGENERAL_LAST_READER(), "@NULL");
    return dialog;
}

std::unique_ptr<TCardReaderDialog> TCardReaderDialog::CreatePCSC(TQoMemorySession& session) {
    std::unique_ptr<TCardReaderDialog> dialog = CreateWithSession(session);
    WriteLogLine("TformCardReader.CreatePCSC - begin");
    dialog->EnumeratePCSC();
    WriteLogLine("TformCardReader.CreatePCSC - end");
    return dialog;
}

void TCardReaderDialog::EnumeratePCSC() {
    // With the expert switch on, Candidates and ReaderNames both stay empty.
    if (session_.GetSettingOptions().GetEXPERT_SKIP_PKCS11_CARD_READER()) {
        WriteLogLine("EXPERT_SKIP_PKCS11_CARD_READER=true");
        return;
    }
    TPCSCConnector connector;
    // The lambda captures this, and the connector is local, so the handler is never called after
    // EnumeratePCSC returns.
    connector.OnCardActive = [this](TPCSCConnector& sender) {
        CardActive(sender);
    };
    // PCSCError is static and needs no dialog, so it can be assigned directly.
    connector.OnError = &TCardReaderDialog::PCSCError;
    // A failed Init leaves both lists empty.
    if (!connector.Init()) {
        return;
    }
    // Every reader is kept, however many there are.
    ReaderNames = connector.ReaderList();
    // Each reader is selected by its position in ReaderNames. A reader whose Connect fails is
    // skipped, and only a connected reader is disconnected.
    for (int index = 0; index < static_cast<int>(ReaderNames.size()); ++index) {
        connector.SetUseReaderNum(index);
        if (connector.Connect()) {
            connector.Disconnect();
        }
    }
}

void TCardReaderDialog::CardActive(TPCSCConnector& sender) {
    TSmartCard card = TSmartCard::CreateFromATR(sender.AttrCardATR());
    // UseReaderNum indexes the connector's reader list; at() throws std::out_of_range for a number
    // outside it.
    card.Name = sender.ReaderList().at(static_cast<std::size_t>(sender.UseReaderNum()));
    Candidates.push_back(std::move(card));
}

void TCardReaderDialog::PCSCError(TPCSCConnector&, TPCSCErrorSource source, std::uint32_t code) {
    // Logs, for example, "Errore PCSC : <source name> n. 42".
    WriteLogLine("Errore PCSC : " + std::string(PCSCErrorSourceName(source)) + " n. " + std::to_string(code));
}

// One HSM and one non-hardware candidate give the caption "IDS_3" and the prompt "IDS_4" + "IDS_0"
// + ", hsm, hard disk)"; a single HSM gives "..., hsm)".
void TCardReaderDialog::CaptionAndPrompt(std::string& caption, std::string& prompt) const {
    bool hasHsm = false;
    bool hasSoft = false;
    for (const TSmartCard& card : Candidates) {
        hasHsm = hasHsm || card.IsHSM();
        hasSoft = hasSoft || !card.IsHardware();
    }
    const Translator lang(kFormTable, GetSessionLanguage(session_));
    // An empty list, or one holding only hardware non-HSM devices, keeps the designed texts.
    if (!hasHsm && !hasSoft) {
        caption = lang.Text("Caption");
        prompt = lang.Text("lPrompt.Caption");
        return;
    }
    caption = lang.Text("IDS_3");
    prompt = std::string(lang.Text("IDS_4")) + std::string(lang.Text("IDS_0")) + (hasHsm ? ", hsm" : "") +
             (hasSoft ? ", hard disk" : "") + ")";
}

SelectCardReaderAnswer TCardReaderDialog::ShowModal(bool rememberTicked) const {
    SelectCardReaderRequest request;
    request.Session = &session_;
    // The shared_ptr keeps the owner form alive until ShowModal returns, so the raw Owner pointer
    // stays valid while the window is shown.
    const std::shared_ptr<ISessionForm> owner = session_.GetCurrentForm();
    request.Owner = owner.get();
    CaptionAndPrompt(request.Caption, request.Prompt);
    for (const TSmartCard& card : Candidates) {
        request.Items.push_back({card.Name, GetDeviceImageIndex(card.GetSmartCardType())});
    }
    request.ItemIndex = 0;
    request.RememberVisible = rememberVisible_;
    // A hidden box is never sent as ticked, whatever the caller asks.
    request.RememberTicked = rememberVisible_ && rememberTicked;
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("SelectCardReader");
        // With no port, a value-initialized answer is returned and no window appears.
        return {};
    }
    return port->SelectCardReader(request);
}

} // namespace qo
