/*
 * Installs a SoftHSM token as the card middleware of a test session and finds it in the reader
 * dialog. The constructor initialises the token, has the shim show its slot under kReader, links
 * the shim module into the program folder under the middleware's file name and selects the PKCS#11
 * reader kind. The destructor only clears the program file path override.
 */
#include "support/middleware_token.h"

#include "core/messages/ui_port.h"
#include "core/session/readers.h"
#include "core/settings/setting_options.h"
#include "devices/cards/card_reader_filter.h"
#include "devices/cards/device_selection.h"
#include "platform/program_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qo::test {

MiddlewareToken::MiddlewareToken(SessionEnvironment& environment) : environment_(environment) {
    platform::SetProgramFilePathForTesting(environment_.Settings().ProgramFolder() + "qoca");
    softHsm_.InitToken(kLabel, kSoPin, kUserPin);
    shim_.Set(std::string("slot_description.") + kLabel, kReader);
    std::filesystem::create_symlink(P11Shim::ModulePath(), Library());
    environment_.Session().GetSettingOptions().WriteString("Expert", "CardReader", "crPKCS11_INCARD");
}

MiddlewareToken::~MiddlewareToken() {
    platform::SetProgramFilePathForTesting("");
}

std::string MiddlewareToken::Library() const {
    return environment_.Settings().ProgramFolder() + "libinp11lib.so";
}

int MiddlewareToken::ReaderItem() {
    const int item = SmartCardReaderItem(environment_.Session(), kReader);
    if (item < 0) {
        ADD_FAILURE() << "no reader " << kReader;
    }
    return item;
}

void MiddlewareToken::AnswerReaderDialog() {
    environment_.Ui().AnswerSelectCardReader(SelectCardReaderAnswer{mrOk, ReaderItem(), false});
}

int SmartCardReaderItem(TQoMemorySession& session, const std::string& readerName) {
    TReaders readers(&session);
    bool cancelled = false;
    // Fills readers with the smart-card candidates; the answer is an index into that list, matched
    // by exact name.
    SelectSmartCard(session, MakeCardReaderFilter({}, true, false, false, false), cancelled, &readers);
    for (int i = 0; i < readers.Count(); ++i) {
        if (readers[i].Name == readerName) {
            return i;
        }
    }
    return -1;
}

} // namespace qo::test
