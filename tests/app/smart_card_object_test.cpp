/*
 * Drives the data-object helpers of TSmartCardObject against a logged-in session on a software
 * token behind a recording shim. Each call's return value, what it read and the exact program-log
 * lines it wrote are checked. The fixture builds the token and its objects before the shim starts
 * recording creation templates, so the template file holds only objects that the cases created.
 * The cases of the first test run in order on one token, so later cases see what earlier adds and
 * deletes left. The second test makes the shim fail token calls and checks that the failure
 * reaches the caller as an exception.
 */
#include "app/smart_card_object.h"

#include "core/settings/setting_options.h"
#include "devices/cards/device_storage.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "support/session_environment.h"
#include "support/softhsm.h"
#include "support/temp_environment.h"
#include "support/test_pki.h"
#include "support/token_content.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace qo {
namespace {

using test::P11Shim;
using test::SoftHsm;

// Used both to initialise the token and as the answer to the PIN dialog, so opening the session
// logs in with it.
constexpr char kUserPin[] = "12345678";
// The shim reports this as the slot description, and the card is given the same name so the
// storage finds that slot.
constexpr char kReader[] = "Lettore Primo";
// Three bytes including a zero and 0xff, so a read that stopped at a zero byte or altered high
// bytes would fail the comparison.
const std::string kLogo("\0\x01\xff", 3);

// Splits with getline, so a trailing newline yields no empty last element and an empty text yields
// no lines at all.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A logged-in token session of the device layer, on a SoftHSM token behind the shim that holds a certificate
// and a key labelled like the access token, two data objects whose labels differ only in case, and a logo.
class SmartCardObjectTest : public testing::Test {
protected:
    // Order matters: the module path must be in the settings and the PIN answer queued before
    // OpenSession, since opening logs in. Template recording is switched on last, so no setup
    // object ends up in the templates file.
    SmartCardObjectTest() {
        softHsm_.InitToken("Primo", "87654321", kUserPin);
        shim_.Set("slot_description.Primo", kReader);
        environment_.Session().GetSettingOptions().WriteString("Expert", "DllPKCS11", P11Shim::ModulePath());
        TSmartCard card = TSmartCard::CreateFromType(scBit4Id);
        card.Name = kReader;
        storage_ = std::make_unique<TQOStorage>(card, environment_.Session());
        environment_.Ui().AnswerPinDialog(kUserPin);
        session_ = storage_->OpenSession(true);
        // Throwing fails the test at construction instead of letting every case dereference a null
        // session.
        if (!session_) {
            throw std::runtime_error("the token session did not open");
        }
        Pkcs11Session& token = *session_->PKCS11;
        test::TokenKeyOptions labelled;
        // The certificate and key carry the access token's label, so a lookup by that label must
        // pass over them as objects that are not data objects.
        labelled.Label = kAuthTokenLabel;
        test::WriteIdentityToToken(token, test::TestPki().Ca(), labelled);
        // Two objects whose labels differ only in case, created in this order; lookups ignore case
        // and take the first match, which the cases rely on.
        CreateDataObject(token, "PDATA", "", "first", false);
        CreateDataObject(token, "pdata", "", "second", false);
        CreateDataObject(token, "logo", "", kLogo, false);
        shim_.Set("record_templates", (records_.Path() / "templates").string());
    }

    // The program-log lines written since the last call, without their time stamps.
    std::vector<std::string> NewLogLines() {
        std::vector<std::string> lines = Lines(environment_.ProgramLog());
        std::vector<std::string> added;
        // Only indices past the previous count are taken, which works as long as the log only
        // grows; each line is cut after its first " - " separator.
        for (std::size_t i = logLinesSeen_; i < lines.size(); ++i) {
            added.push_back(lines[i].substr(lines[i].find(" - ") + 3));
        }
        logLinesSeen_ = lines.size();
        return added;
    }

    SoftHsm softHsm_;
    // Wraps the SoftHSM module; the settings point the device layer at the shim's path, so every
    // token call passes through the shim, where it can be recorded or made to fail.
    P11Shim shim_{SoftHsm::ModulePath()};
    test::TempDir records_;
    test::SessionEnvironment environment_;
    std::unique_ptr<TQOStorage> storage_;
    std::unique_ptr<TQOSession> session_;
    std::size_t logLinesSeen_ = 0;
};

enum class Op { Get, GetString, GetStream, AddString, AddStream, Delete };
// Device picks the session pointer: the fixture's token session, a null pointer, or a session of
// the same storage that has no token session.
enum class Device { Token, None, NotToken };

struct Case {
    const char* name;
    Op op;
    const char* label;
    std::string input; // the value to add; what the stream holds before a read
    // The value the call is expected to return.
    bool answer;
    std::string output; // the value read, or the whole stream after the read
    // The program-log lines the call must write, exactly and in order, with time stamps stripped.
    std::vector<std::string> log;
    Device device = Device::Token;
};

const std::string kGetLine = "TSmartCardObject.GetSessionObject: ALabel=";
// Logged with the stored label of the object that matched, so it shows which of two case-differing
// objects was taken.
const std::string kFoundLine = "TElPKCS11DataObject(ASession.PKCS11.Objects[i]).ObjectLabel=";
const std::string kAddLine = "TSmartCardObject.AddSessionObjectFromString: ALabel=";
const std::string kAddStreamLine = "TSmartCardObject.AddSessionObjectFromStream: ALabel=";
const std::string kDeleteLine = "TSmartCardObject.DeleteSessionObject: ALabel=";

TEST_F(SmartCardObjectTest, FindsReadsAddsAndDeletesDataObjectsByLabel) {
    // Example of the shared state: after PDATA "third" is added, deleting "pdata" removes the
    // first match, the original PDATA holding "first". A lookup of PDATA then finds pdata holding
    // "second", because it comes before the newly added object.
    const std::vector<Case> cases = {
        {"no device session", Op::GetString, "PDATA", "", false, "", {kGetLine + "PDATA"}, Device::None},
        {"a device without a token session",
         Op::AddString,
         "PDATA",
         "x",
         false,
         "",
         {kAddLine + "PDATA, AApplication="},
         Device::NotToken},
        {"a certificate and a key of that label are no data objects",
         Op::Get,
         "qoAuthToken",
         "",
         false,
         "",
         {kGetLine + "qoAuthToken"}},
        {"of two labels differing in case the first counts",
         Op::GetString,
         "Pdata",
         "",
         true,
         "first",
         {kGetLine + "Pdata", kFoundLine + "PDATA"}},
        {"a read appends to the stream's bytes",
         Op::GetStream,
         "LOGO",
         "head",
         true,
         "head" + kLogo,
         {kGetLine + "LOGO", kFoundLine + "logo"}},
        {"a stream at its end is stored whole",
         Op::AddStream,
         "qoAuthToken",
         "bearer-token",
         true,
         "",
         {kAddStreamLine + "qoAuthToken, AApplication=", kAddLine + "qoAuthToken, AApplication=", "Object Added"}},
        {"the token is read back",
         Op::GetString,
         "QOAUTHTOKEN",
         "",
         true,
         "bearer-token",
         {kGetLine + "QOAUTHTOKEN", kFoundLine + "qoAuthToken"}},
        {"an empty label", Op::AddString, "", "unnamed", true, "", {kAddLine + ", AApplication=", "Object Added"}},
        {"a label already there is added once more",
         Op::AddString,
         "PDATA",
         "third",
         true,
         "",
         {kAddLine + "PDATA, AApplication=", "Object Added"}},
        {"a delete removes the first of the twins",
         Op::Delete,
         "pdata",
         "",
         true,
         "",
         {kDeleteLine + "pdata", kGetLine + "pdata", kFoundLine + "PDATA", "Object Removed"}},
        {"the second twin is first now",
         Op::GetString,
         "PDATA",
         "",
         true,
         "second",
         {kGetLine + "PDATA", kFoundLine + "pdata"}},
        {"deleting a label not on the token",
         Op::Delete,
         "missing",
         "",
         false,
         "",
         {kDeleteLine + "missing", kGetLine + "missing"}},
    };

    // Built from the same storage but not opened, so it serves the case of a device without a
    // token session.
    TQOSession notToken(*storage_, true);
    // Discards the lines written by setup and by constructing that session, so the first case sees
    // only its own lines.
    NewLogLines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQOSession* session = c.device == Device::Token  ? session_.get()
                              : c.device == Device::None ? nullptr
                                                         : &notToken;
        bool answer = false;
        std::string output;
        switch (c.op) {
        case Op::Get:
            answer = TSmartCardObject::GetSessionObject(session, c.label).has_value();
            break;
        case Op::GetString:
            answer = TSmartCardObject::GetSessionObjectString(session, c.label, output);
            break;
        case Op::GetStream: {
            // The stream already holds the input, with its read position at the start. The read
            // must append the object's bytes after the input and leave the read position at zero,
            // so the whole stream can then be read out.
            std::stringstream stream;
            stream << c.input;
            answer = TSmartCardObject::GetSessionObjectStream(session, c.label, stream);
            EXPECT_EQ(stream.tellg(), 0) << "rewound";
            output.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
            break;
        }
        case Op::AddString:
            answer = TSmartCardObject::AddSessionObjectString(session, c.label, c.input);
            break;
        case Op::AddStream: {
            std::stringstream stream;
            stream << c.input;
            // The read position is moved to the end, yet the case expects the whole value stored,
            // so the add must read from the stream's start.
            stream.seekg(0, std::ios::end);
            answer = TSmartCardObject::AddSessionObjectStream(session, c.label, stream);
            break;
        }
        case Op::Delete:
            answer = TSmartCardObject::DeleteSessionObject(session, c.label);
            break;
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(output, c.output);
        // Comparing all new lines also checks their order, e.g. a delete logs its own line, then
        // the lookup's lines, then "Object Removed".
        EXPECT_EQ(NewLogLines(), c.log);
    }

    // CKA_CLASS 0, CKA_TOKEN 1, CKA_LABEL 3, CKA_VALUE 11: the access token is private, the others keep the
    // token's default, and an empty label is left out.
    std::vector<std::string> templates;
    // One line per object the shim saw created after recording began, which are the three
    // successful adds. The numbers after the colons match byte lengths, e.g. 3:11 and 11:12 for
    // the label qoAuthToken and the value bearer-token, while the empty-label add has no 3 entry.
    std::ifstream in(records_.Path() / "templates");
    for (std::string line; std::getline(in, line);) {
        templates.push_back(line);
    }
    EXPECT_EQ(templates,
              (std::vector<std::string>{"0:8 1:1 private=1 3:11 11:12", "0:8 1:1 11:7", "0:8 1:1 3:5 11:5"}));
    // The whole program log is searched, not just the new lines, so no case may have logged the
    // stored token value.
    EXPECT_EQ(environment_.ProgramLog().find("bearer-token"), std::string::npos) << "no value in the log";
}

TEST_F(SmartCardObjectTest, ATokenFailureReachesTheCaller) {
    shim_.Set("fault.C_CreateObject", "31"); // CKR_DEVICE_MEMORY: the token refuses the object
    try {
        // The add must throw rather than return false, and the error names the PKCS#11 function
        // that failed.
        TSmartCardObject::AddSessionObjectString(session_.get(), "logo", "x");
        FAIL() << "added";
    } catch (const Pkcs11Error& error) {
        EXPECT_EQ(error.Function(), "C_CreateObject");
    }
    shim_.Set("fault.C_DestroyObject", "E0"); // CKR_TOKEN_NOT_PRESENT
    // A failing destroy also throws instead of reporting the object as removed.
    EXPECT_THROW(TSmartCardObject::DeleteSessionObject(session_.get(), "logo"), Pkcs11Error);
    std::string value;
    // The logo still reads back with its original bytes, so neither failed call changed it; the
    // injected C_CreateObject failure stays set, but a read creates no objects.
    EXPECT_TRUE(TSmartCardObject::GetSessionObjectString(session_.get(), "logo", value));
    EXPECT_EQ(value, kLogo);
}

} // namespace
} // namespace qo
