/*
 * Collects the devices a filter allows and picks one. The card candidates come from PC/SC or from
 * the configured PKCS#11 middleware's token slots. Then come the user's store, HSM services,
 * type-1 local stores and the file-system device, in that order, which is the order ReaderIndex,
 * the host's index and the dialog all count in. Choose asks the sources in a fixed order until one
 * decides. GetDeviceCode reads a code from an Oberthur card over PC/SC, or else takes the token
 * serial.
 */
#include "devices/cards/device_selection.h"

#include "common/hex_text.h"
#include "common/program_log.h"
#include "common/scope_exit.h"
#include "common/text_utils.h"
#include "core/session/params.h"
#include "core/session/pseudo_device_names.h"
#include "core/session/readers.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/cards/card_reader_dialog.h"
#include "devices/cards/local_storage.h"
#include "devices/cards/pkcs11/pkcs11_library_choice.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "devices/cards/pkcs11/token_slots.h"

namespace qo {

namespace {

// The configured way of finding cards; a stored name that is no member counts as PC/SC.
TCardReaderType ConfiguredReaderType(TQoMemorySession& session) {
    const TCardReaderType readerType = session.GetSettingOptions().GetEXPERT_CARD_READER();
    // The check relies on the reader kinds being numbered in a range from crPCSC_WIN to
    // crPKCS11_OBERTHUR.
    if (readerType < crPCSC_WIN || readerType > crPKCS11_OBERTHUR) {
        WriteLogLine("Expert.CardReader names no reader kind: crPCSC_WIN is used");
        return crPCSC_WIN;
    }
    return readerType;
}

// The token slots of the configured middleware, one candidate each, of the kind the reader kind gives.
void EnumerateMiddleware(TQoMemorySession& session, TCardReaderType readerType, TCardReaderDialog& dialog) {
    const TSmartCardType kind = CardReaderTypeToSmartCardType(readerType);
    // A template card of the kind picks the library; a library that cannot be loaded raises its
    // error here.
    const std::string library = ChoosePKCS11Library(session, TSmartCard::CreateFromType(kind), nullptr);
    const std::shared_ptr<Pkcs11Module> module = Pkcs11ModuleRegistry::Acquire(library);
    std::vector<TSlotInfo> slots;
    ListTokenSlots(*module, slots);
    // Each slot becomes one candidate named by the slot description, so empty slots count too if
    // ListTokenSlots lists them.
    for (const TSlotInfo& slot : slots) {
        TSmartCard card = TSmartCard::CreateFromType(kind);
        card.Name = slot.Slot.Description;
        dialog.Candidates.push_back(std::move(card));
    }
}

void AddCandidate(TCardReaderDialog& dialog, TSmartCardType kind, std::string name) {
    TSmartCard card = TSmartCard::CreateFromType(kind);
    card.Name = std::move(name);
    dialog.Candidates.push_back(std::move(card));
}

// The dialog is handed back through the out-parameter because Choose needs it for ShowModal; it
// keeps its own list, and the vector returned is a copy.
std::vector<TSmartCard> Candidates(TQoMemorySession& session, const TCardReaderFilter& filter,
                                   std::unique_ptr<TCardReaderDialog>& dialog) {
    const TCardReaderType readerType = ConfiguredReaderType(session);
    if (readerType != crPCSC_WIN) {
        dialog = TCardReaderDialog::CreateWithSession(session);
        EnumerateMiddleware(session, readerType, *dialog);
    } else {
        dialog = TCardReaderDialog::CreatePCSC(session);
    }
    // The cards are still enumerated, and can still raise, before being dropped.
    if (!filter.SmartCard) {
        dialog->Candidates.clear();
    }
    // The user's store needs both the expert setting and the filter flag.
    if (session.GetSettingOptions().GetEXPERT_WIN_CERT_STORAGE_ACTIVE() && filter.WinStorage) {
        AddCandidate(*dialog, scWinStorage, GetWinStorageDeviceName(session));
    }
    // HsmCandidates is an optional hook; when it is unset, or no service is listed, no HSM is
    // offered.
    if (!IsCardReaderFilterServicesEmpty(filter) && DeviceServiceLinks().HsmCandidates) {
        for (const auto& service : DeviceServiceLinks().HsmCandidates(session, filter.Services)) {
            AddCandidate(*dialog, scHSM, service->ServiceName());
        }
    }
    if (filter.LocalStorage) {
        WriteLogLine("AFilter.LocalStorage");
        if (TQOLocalStorages* stores = session.GetSettingOptions().LocalStorages()) {
            stores->Refresh();
            for (int index = 0; index < stores->Count(); ++index) {
                const TQOLocalStorage& store = stores->GetItem(index);
                // Only stores of type 1 are offered.
                if (store.StorageType() == 1) {
                    AddCandidate(*dialog, scLocalStorage, store.GetDisplayName());
                }
            }
        }
    }
    if (filter.FileSystem) {
        AddCandidate(*dialog, scFileSystem, GetFileSystemDeviceName(session));
    }
    return dialog->Candidates;
}

// The candidate at an index that a host or a parameter gave; nothing, and a log line, outside the list.
std::optional<TSmartCard> CandidateAt(const std::vector<TSmartCard>& candidates, int index, const char* source) {
    if (index < 0 || index >= static_cast<int>(candidates.size())) {
        WriteLogLine(std::string("SelectSmartCard: ") + source + " " + std::to_string(index) + " is outside the " +
                     std::to_string(candidates.size()) + " candidates");
        return std::nullopt;
    }
    return candidates[static_cast<std::size_t>(index)].Clone();
}

std::optional<TSmartCard> Choose(TQoMemorySession& session, const std::vector<TSmartCard>& candidates,
                                 const TCardReaderDialog& dialog, bool& cancelled, TReaders* readers) {
    TParamsEx& params = session.ParamsEx();
    TSettingOptions& settings = session.GetSettingOptions();
    const std::string readerName = params.GetReaderName();
    const int readerIndex = params.GetReaderIndex();
    const TReaderSelectionEvent onReaderSelection = session.GetOnReaderSelection();
    // The host is only asked when neither ReaderName nor ReaderIndex is set.
    const bool askHost = onReaderSelection && readerIndex <= 0 && readerName.empty();

    // A caller's list takes precedence: it is filled and the call returns with nothing chosen and
    // cancelled left false.
    if (readers || askHost) {
        TReaders temporary(&session);
        TReaders& list = readers ? *readers : temporary;
        list.Clear();
        for (const TSmartCard& card : candidates) {
            TReader& reader = list.Add();
            reader.Name = card.Name;
            reader.IsHSM = card.IsHSM();
            reader.IsHardware = card.IsHardware();
        }
        if (readers) {
            return std::nullopt;
        }
        int index = -1;
        const std::string lastReader = settings.GetGENERAL_LAST_READER();
        // There is no break, so with duplicate names the last match is preselected; the index
        // stays -1 when nothing matches or nothing is remembered.
        for (int i = 0; !lastReader.empty() && i < static_cast<int>(candidates.size()); ++i) {
            if (SameText(candidates[static_cast<std::size_t>(i)].Name, lastReader)) {
                index = i;
            }
        }
        bool cancel = false;
        bool handled = false;
        onReaderSelection(session, list, index, cancel, handled);
        cancelled = cancel;
        if (cancel) {
            return std::nullopt;
        }
        if (handled) {
            // The host may change the index; -1 or any other value outside the list logs and
            // answers nothing.
            return CandidateAt(candidates, index, "the host's reader index");
        }
    }

    // Reached after an unhandled host call too, but then both parameters are empty, so control
    // goes on to silent mode.
    if (readerIndex > 0 || !readerName.empty()) {
        if (readerName.empty()) {
            // ReaderIndex counts from 1: ReaderIndex 2 gives candidates[1]. A set ReaderName wins
            // over the index.
            return CandidateAt(candidates, readerIndex - 1, "ReaderIndex");
        }
        for (const TSmartCard& card : candidates) {
            if (SameText(card.Name, readerName)) {
                return card.Clone();
            }
        }
        // An unknown ReaderName answers nothing without a log line or a cancel.
        return std::nullopt;
    }

    if (params.HasLogFileName() && !params.GetBiometricData()) {
        return candidates.empty() ? std::nullopt : std::optional(candidates.front().Clone());
    }

    // A single candidate is taken without a dialog even when it is not the remembered one.
    if (candidates.size() == 1) {
        return candidates.front().Clone();
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    // An empty setting never matches, so a cleared remember goes on to the dialog.
    const std::string lastReader = settings.GetGENERAL_LAST_READER();
    for (const TSmartCard& card : candidates) {
        if (!lastReader.empty() && SameText(card.Name, lastReader)) {
            return card.Clone();
        }
    }
    // The box starts unticked.
    const SelectCardReaderAnswer answer = dialog.ShowModal(false);
    if (answer.ModalResult != mrOk) {
        cancelled = true;
        return std::nullopt;
    }
    std::optional<TSmartCard> chosen = CandidateAt(candidates, answer.ItemIndex, "the dialog's item");
    // A hidden remember box ("@NULL") keeps the setting as it is.
    if (chosen && dialog.RememberVisible()) {
        // Ticked stores the chosen name; unticked clears the setting, so the dialog comes back
        // next time.
        settings.SetGENERAL_LAST_READER(answer.RememberTicked ? chosen->Name : std::string());
    }
    return chosen;
}

} // namespace

std::optional<TSmartCard> SelectSmartCard(TQoMemorySession& session, const TCardReaderFilter& filter, bool& cancelled,
                                          TReaders* readers) {
    WriteLogLine("SelectSmartCard - begin");
    const ScopeExit logEnd([] { WriteLogLine("SelectSmartCard - end"); });
    cancelled = false;
    std::unique_ptr<TCardReaderDialog> dialog;
    // The dialog must outlive Choose, which borrows it.
    const std::vector<TSmartCard> candidates = Candidates(session, filter, dialog);
    return Choose(session, candidates, *dialog, cancelled, readers);
}

std::string GetDeviceCode(const Pkcs11Session* session, const TSmartCard& card) {
    if (card.GetSmartCardType() != scOberthur) {
        // Without a session, a non-Oberthur card has an empty code.
        return session ? session->TokenInfo().SerialNumber : std::string();
    }
    TPCSCConnector connector;
    connector.OnError = &TCardReaderDialog::PCSCError;
    if (!connector.Init()) {
        return {};
    }
    const std::vector<std::string>& readers = connector.ReaderList();
    int index = -1;
    // The loop stops at the first reader whose name matches the card's name.
    for (int i = 0; index < 0 && i < static_cast<int>(readers.size()); ++i) {
        if (SameText(readers[static_cast<std::size_t>(i)], card.Name)) {
            index = i;
        }
    }
    if (index < 0) {
        WriteLogLine("GetDeviceCode: no reader " + card.Name);
        return {};
    }
    connector.SetUseReaderNum(index);
    if (!connector.Connect()) {
        return {};
    }
    struct Step {
        const char* what;
        std::string apdu;
        std::size_t minimumData;
    };
    // The steps run in order, and the code is taken from the answer to the last one.
    const Step steps[] = {
        {"select 3F00", std::string("\x00\xA4\x01\x0C\x02\x3F\x00", 7), 0},
        {"select D003", std::string("\x00\xA4\x01\x0C\x02\xD0\x03", 7), 0},
        {"read binary", std::string("\x00\xB0\x00\x00", 4), 10},
    };
    std::string response;
    for (const Step& step : steps) {
        if (!connector.Transmit(step.apdu, response)) {
            WriteLogLine(std::string("GetDeviceCode: ") + step.what + " failed");
            return {};
        }
        const bool statusOk = response.size() >= 2 && response.compare(response.size() - 2, 2, "\x90\x00", 2) == 0;
        // The size is only subtracted once the status check has confirmed at least 2 bytes, so the
        // subtraction cannot wrap. The read must also carry at least 10 bytes in front of the
        // status.
        if (!statusOk || response.size() - 2 < step.minimumData) {
            WriteLogLine(std::string("GetDeviceCode: ") + step.what + " answered" +
                         (response.empty() ? std::string(" nothing") : BytesToHex(response, " ")));
            return {};
        }
    }
    // Only the path on which every step succeeds disconnects explicitly.
    connector.Disconnect();
    // Takes response bytes 2 to 9 as 16 hex characters without spaces; for example, a 12-byte
    // answer yields its data bytes 2 to 9.
    return BytesToHex(std::string_view(response).substr(2, 8), "");
}

} // namespace qo
