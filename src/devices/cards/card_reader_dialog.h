#pragma once

#include "core/messages/ui_port.h"
#include "devices/cards/pcsc_connector.h"
#include "devices/cards/smart_card.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qo {

class TQoMemorySession;

// The combo image of a device kind: scHSM 2, scLocalStorage 3, scFileSystem 4, scWinStorage 5, any other 0.
int GetDeviceImageIndex(TSmartCardType kind);

// What the device-choice window knows and decides, without the window: its candidates, the PC/SC enumeration,
// the caption and prompt for the candidates, and the remember box. The window itself is shown through the UI
// port's SelectCardReader.
class TCardReaderDialog {
public:
    // An empty candidate list; the remember box is hidden when "General"/"LastReader" reads "@NULL" (any case).
    static std::unique_ptr<TCardReaderDialog> CreateWithSession(TQoMemorySession& session);
    // CreateWithSession, then one candidate per card found in the PC/SC readers.
    static std::unique_ptr<TCardReaderDialog> CreatePCSC(TQoMemorySession& session);

    std::vector<TSmartCard> Candidates;
    // The PC/SC reader names in the service's order (CreatePCSC only).
    std::vector<std::string> ReaderNames;
    bool RememberVisible() const { return rememberVisible_; }

    // The card-active and error handlers of the PC/SC enumeration.
    void CardActive(TPCSCConnector& sender);
    static void PCSCError(TPCSCConnector& sender, TPCSCErrorSource source, std::uint32_t code);

    // The caption and prompt for the candidates: as designed for cards only, else "IDS_3" and "IDS_4" + "IDS_0"
    // + ", hsm" (an HSM is offered) + ", hard disk" (a software store is offered) + ")".
    void CaptionAndPrompt(std::string& caption, std::string& prompt) const;
    // Shows the window modally with the candidates and the first item selected.
    SelectCardReaderAnswer ShowModal(bool rememberTicked) const;

private:
    explicit TCardReaderDialog(TQoMemorySession& session);
    void EnumeratePCSC();

    TQoMemorySession& session_;
    bool rememberVisible_ = true;
};

} // namespace qo
