/*
 * Drives the archive form's steps without a window of its own: login, loading the document
 * profiles, prefilling the document from the host's parameters, editing the linked persons and
 * sending the file to the archive service. Each handler changes the fields in controls_ and then
 * asks the view to show the part that changed; a state without a view uses a view that does
 * nothing. The login sets Credential, which every later call passes to a fresh port from the
 * service, and the archive call reads the Profiles, Subjects and Operators filled here.
 */
#include "services/archive/dossiva_form_state.h"

#include "common/byte_array.h"
#include "common/local_time.h"
#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "core/messages/message_layer.h"
#include "core/messages/ui_port.h"
#include "core/session/session.h"
#include "core/session/session_language.h"
#include "services/archive/dossiva_service.h"
#include "services/transport/service_text.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

namespace qo {

namespace {

constexpr std::string_view kFormTable = "TformQOServiceDossiva";

// The view of a state that no window shows (yet).
class TNoArchiveFormView : public IArchiveFormView {
public:
    void ShowLogin() override {}
    void ShowPage() override {}
    void ShowDocument() override {}
    void ShowPersons(TArchivePersons) override {}
    void SetBusy(bool) override {}
    void CloseForm(int) override {}
    ISessionForm* OwnerForm() override { return nullptr; }
};

// Shared by every state that has no view, so view_ is never null.
TNoArchiveFormView noView;

// The linked persons that the host's parameters may name: fiscal code, surname (or full name) and name.
struct TPersonParams {
    std::string_view TaxCode;
    std::string_view Surname;
    std::string_view Name; // empty: the surname parameter holds the whole name
};

// Read in this order by PrefillFromParams, so among the persons one load adds, the declarant comes
// first.
constexpr TPersonParams kPersonParams[] = {
    {"CFISC_DIC", "COGNOME_DIC", "NOME_DIC"}, // the declarant
    {"CFISC_CON", "COGNOME_CON", "NOME_CON"}, // the spouse
    {"CFISC_TUT", "COGNOME_TUT", "NOME_TUT"}, // the guardian
    {"CODICE_FISCALE", "COGNOME_NOME", ""},
};

// The period's year as sent: its number, 0 for a text that is none.
std::int32_t YearNumber(std::string_view text) {
    std::int32_t year = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), year);
    // A text with anything after the digits, such as "12a", or a number out of range gives 0.
    return error == std::errc() && end == text.data() + text.size() ? year : 0;
}

// Now, as the local clock reads it, with its offset from UTC.
TSoapDateTime LocalNow() {
    using namespace std::chrono;
    const sys_time<milliseconds> now = floor<seconds>(system_clock::now());
    const local_time<milliseconds> local = UtcToLocalTime(now);
    // The offset is local time minus UTC in minutes, so a clock two hours ahead of UTC gives 120.
    // Both times are cut to whole seconds first.
    return TSoapDateTime{now, duration_cast<minutes>(local.time_since_epoch() - now.time_since_epoch())};
}

} // namespace

TDVUsername SplitUserName(const std::string& userName) {
    // The split falls at the first dot only: "C.D.E" gives centre "C" and desk "D.E". A name
    // without a dot gives the whole name as centre and an empty desk.
    const auto dot = userName.find('.');
    if (dot == std::string::npos) {
        return {userName, {}};
    }
    return {userName.substr(0, dot), userName.substr(dot + 1)};
}

std::string JoinUserName(const std::string& centre, const std::string& desk) {
    // Reverses SplitUserName for a centre without a dot; a blank desk leaves no trailing dot.
    return IsBlank(desk) ? centre : centre + "." + desk;
}

std::string ProfileCodeFor(const std::string& id, bool integrative, bool spouse) {
    // For example, "730" with integrative set and no spouse gives "CAF.730.IntSng". Any other id
    // passes through as the profile code.
    if (id == "730") {
        return std::string("CAF.730.") + (integrative ? "Int" : "Ord") + (spouse ? "Cng" : "Sng");
    }
    if (id == "QO_INF") {
        return "Doc.InfVa";
    }
    return id;
}

bool ContainsTaxCode(const std::vector<dv::DVDocumentWriterContact>& contacts, std::string_view taxCode) {
    return std::any_of(contacts.begin(), contacts.end(), [&](const dv::DVDocumentWriterContact& contact) {
        return SameText(contact.CodiceFiscale.value_or(""), taxCode);
    });
}

std::vector<dv::DVDocumentWriterContact> BuildContacts(const std::vector<dv::DVDocumentWriterContact>& persons) {
    std::vector<dv::DVDocumentWriterContact> contacts;
    for (const dv::DVDocumentWriterContact& person : persons) {
        // A person whose tax code matches (by SameText) one already taken is left out, so the
        // first of repeated persons wins. The contact's first field is left unset.
        if (!ContainsTaxCode(contacts, person.CodiceFiscale.value_or(""))) {
            contacts.push_back({std::nullopt, person.Denominazione, person.CodiceFiscale});
        }
    }
    return contacts;
}

std::string ArchiveFailureText(const Translator& lang, const dv::DVServiceResult& result) {
    return std::string(lang.Text("IDS_20")) + "\r" + std::string(lang.Text("IDS_21")) +
           CutServiceText(Trim(result.ResultCode)) + " - " + CutServiceText(result.ResultMessage.value_or(""));
}

bool ShowPersonDialog(ISessionForm* owner, TQoMemorySession* session, dv::DVDocumentWriterContact& contact) {
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("TformQOServiceDossivaAnag");
        return false;
    }
    // The dialog edits copies, so a cancelled dialog leaves the contact as it was.
    std::string taxCode = contact.CodiceFiscale.value_or("");
    std::string name = contact.Denominazione.value_or("");
    if (!port->ShowPersonDialog({session, owner}, taxCode, name)) {
        return false;
    }
    contact.CodiceFiscale = std::move(taxCode);
    contact.Denominazione = std::move(name);
    return true;
}

TformQOServiceDossivaState::TformQOServiceDossivaState(TQOServiceDossiva& service, TQoMemorySession& session)
    : Service(&service), session_(session), lang_(kFormTable), view_(&noView) {}

TformQOServiceDossivaState::~TformQOServiceDossivaState() {
    // Both copies of the password are wiped: the one typed into the form and the one handed to the
    // service.
    WipeString(controls_.UserPassword);
    if (Credential.UserPassword) {
        WipeString(*Credential.UserPassword);
    }
}

void TformQOServiceDossivaState::SetView(IArchiveFormView* view) {
    view_ = view ? view : &noView;
}

void TformQOServiceDossivaState::FormCreate() {
    SetLanguageFromSession(session_, lang_);
    controls_.Page = TArchivePage::Login;
    view_->ShowPage();
}

void TformQOServiceDossivaState::FormShow() {
    const TDVUsername user = SplitUserName(Service->StoredUserName());
    controls_.Centro = user.Centre;
    controls_.Sportello = user.Desk;
    // The previous password is wiped before the stored one replaces it.
    WipeString(controls_.UserPassword);
    controls_.UserPassword = Service->StoredPassword(JoinUserName(user.Centre, user.Desk));
    // The remember box starts ticked whenever a stored centre exists; editCentroChange then
    // enables it and shows the login page.
    controls_.PersistValues = !IsBlank(user.Centre);
    editCentroChange();
}

void TformQOServiceDossivaState::editCentroChange() {
    controls_.PersistValuesEnabled = !IsBlank(controls_.Centro);
    view_->ShowLogin();
}

void TformQOServiceDossivaState::buttonAccediClick() {
    const std::string userName = JoinUserName(controls_.Centro, controls_.Sportello);
    // Remembered as typed, before the check and whatever its outcome.
    if (controls_.PersistValues) {
        Service->RememberLogin(userName, controls_.UserPassword);
    }
    Credential.UserName = userName;
    // The old password is wiped before the new copy replaces it, so the earlier one is not just
    // released.
    if (Credential.UserPassword) {
        WipeString(*Credential.UserPassword);
    }
    Credential.UserPassword = controls_.UserPassword;
    dv::DVServiceResult result;
    WhileBusy([&] { result = GetArchivePort()->CredentialCheck(Credential); });
    if (!result.Succeeded()) {
        ShowInformationBox("IDS_3");
        return;
    }
    // Only a successful check moves on to the profiles; a failed one leaves the login page up.
    LoadProfiles();
}

void TformQOServiceDossivaState::LoadProfiles() {
    controls_.TipoItems.clear();
    controls_.TipoIndex = -1;
    Profiles.clear();
    // The profile request, the prefill and the page change all run while the form shows as busy.
    WhileBusy([&] {
        Profiles = GetArchivePort()->ProfilesReader(Credential);
        for (const dv::DVRowProfileData& profile : Profiles) {
            controls_.TipoItems.push_back(profile.Codice.value_or("") + " " + profile.Descrizione.value_or(""));
        }
        PrefillFromParams();
        controls_.Page = TArchivePage::Properties;
        view_->ShowPage();
    });
}

// Parameter names match without regard to case (by SameText); a missing parameter reads as empty.
std::string TformQOServiceDossivaState::ParamValue(std::string_view name) const {
    for (const auto& [paramName, value] : Params) {
        if (SameText(paramName, name)) {
            return value;
        }
    }
    return {};
}

void TformQOServiceDossivaState::PrefillFromParams() {
    std::string id = ParamValue("ID_DOC");
    // ID_DOC carries the id and, after its first dash, the period's year: "730-" followed by a
    // year gives id "730" and puts the year's text in PeriodYear. An id without a dash leaves
    // PeriodYear as it was.
    if (const auto dash = id.find('-'); dash != std::string::npos) {
        PeriodYear = id.substr(dash + 1);
        id.resize(dash);
    }
    const bool integrative = ParamValue("INTEGRATIVO") == "1";
    // The spouse's profile is chosen whenever a spouse tax code is sent.
    const bool spouse = !ParamValue("CFISC_CON").empty();

    controls_.TipoIndex = -1;
    if (!id.empty()) {
        const std::string code = ProfileCodeFor(id, integrative, spouse);
        for (std::size_t i = 0; i < Profiles.size(); ++i) {
            if (SameText(Profiles[i].Codice.value_or(""), code)) {
                controls_.TipoIndex = static_cast<int>(i);
                break;
            }
        }
    }

    controls_.Nome = std::string(Trim(ParamValue("DOC_NAME")));
    if (controls_.Nome.empty()) {
        // Without a DOC_NAME, the document takes the file's name without its folders.
        controls_.Nome = std::filesystem::path(FileName).filename().string();
    }
    view_->ShowDocument();

    for (const TPersonParams& person : kPersonParams) {
        std::string taxCode = ParamValue(person.TaxCode);
        // Persons without a tax code are skipped. For the others, surname and name are joined and
        // trimmed, so a missing name leaves no trailing blank.
        if (taxCode.empty()) {
            continue;
        }
        std::string name = ParamValue(person.Surname);
        if (!person.Name.empty()) {
            name += " " + ParamValue(person.Name);
        }
        // Each profile load appends to Subjects rather than replacing them; BuildContacts later
        // drops repeats by tax code.
        Subjects.push_back({std::nullopt, std::string(Trim(name)), std::move(taxCode)});
    }
    RefreshPersons(TArchivePersons::Subjects);
}

void TformQOServiceDossivaState::buttonArchiviaClick() {
    if (IsBlank(controls_.Nome)) {
        ShowInformationBox("IDS_18");
        return;
    }
    // The three checks run in order and stop at the first failure, each with its own message.
    if (controls_.TipoIndex < 0 || controls_.TipoIndex >= static_cast<int>(Profiles.size())) {
        ShowInformationBox("IDS_19");
        return;
    }
    if (Subjects.empty()) {
        ShowInformationBox("IDS_16");
        return;
    }
    dv::DVServiceResult result;
    WhileBusy([&] {
        dv::DVDocumentWriter writer;
        writer.DocumentoNome = controls_.Nome;
        // The whole file is read into the request at the moment of archiving.
        writer.DocumentoImage = TSoapBinary{BytesToString(FileToBytes(FileName))};
        writer.DocumentoNote = controls_.Note;
        writer.DocumentoData = LocalNow();
        writer.ProfiloCodice = Profiles[static_cast<std::size_t>(controls_.TipoIndex)].Codice.value_or("");
        // A year that does not parse is sent as 0, the same as a missing one.
        writer.PeriodoAnno = PeriodYear.empty() ? 0 : YearNumber(PeriodYear);
        writer.PeriodoMese = 0;
        writer.FileTimeStampSigned = 0;
        writer.AnagrafeRiferimento = BuildContacts(Subjects);
        writer.AnagrafeControParte = BuildContacts(Operators);
        writer.FileDigitalSigned = 1;
        writer.DataEvasione = dv::ZeroSoapDateTime();
        result = GetArchivePort()->DocumentWriter(Credential, writer);
    });
    if (result.Succeeded()) {
        view_->CloseForm(mrOk);
        return;
    }
    // A failed call keeps the form open and shows the service's result code and message.
    ShowInformation(&session_, ArchiveFailureText(lang_, result), true, false, false, view_->OwnerForm());
}

std::vector<dv::DVDocumentWriterContact>& TformQOServiceDossivaState::Persons(TArchivePersons list) {
    return list == TArchivePersons::Subjects ? Subjects : Operators;
}

void TformQOServiceDossivaState::RefreshPersons(TArchivePersons list) {
    std::vector<std::string>& captions = list == TArchivePersons::Subjects ? controls_.Soggetti : controls_.Operatori;
    captions.clear();
    for (const dv::DVDocumentWriterContact& person : Persons(list)) {
        captions.push_back(person.Denominazione.value_or(""));
    }
    view_->ShowPersons(list);
}

void TformQOServiceDossivaState::buttonNuovoClick(TArchivePersons list) {
    dv::DVDocumentWriterContact person;
    if (ShowPersonDialog(view_->OwnerForm(), &session_, person)) {
        Persons(list).push_back(std::move(person));
        RefreshPersons(list);
    }
}

void TformQOServiceDossivaState::buttonEliminaClick(TArchivePersons list, const std::vector<int>& selected) {
    std::vector<dv::DVDocumentWriterContact>& persons = Persons(list);
    std::vector<int> indexes(selected);
    // The indexes are sorted from highest to lowest and stripped of repeats, so each erase leaves
    // the lower indexes in place: {1, 3, 1} erases 3 and then 1. Out-of-range indexes are skipped.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (const int index : indexes) {
        if (index >= 0 && index < static_cast<int>(persons.size())) {
            persons.erase(persons.begin() + index);
        }
    }
    // The list is redrawn whenever any index was given, even if none was in range.
    if (!indexes.empty()) {
        RefreshPersons(list);
    }
}

void TformQOServiceDossivaState::listviewDblClick(TArchivePersons list, int index) {
    std::vector<dv::DVDocumentWriterContact>& persons = Persons(list);
    if (index < 0 || index >= static_cast<int>(persons.size())) {
        return;
    }
    if (ShowPersonDialog(view_->OwnerForm(), &session_, persons[static_cast<std::size_t>(index)])) {
        RefreshPersons(list);
    }
}

void TformQOServiceDossivaState::SetBusy(bool busy) {
    view_->SetBusy(busy);
}

std::unique_ptr<DVWebServiceSoap> TformQOServiceDossivaState::GetArchivePort() {
    // Each call builds a new port object from the service.
    return std::make_unique<DVWebServiceSoap>(Service->CreateHTTPRIO(kDVWebServiceSoapPort));
}

void TformQOServiceDossivaState::WhileBusy(const std::function<void()>& work) {
    SetBusy(true);
    try {
        work();
    } catch (...) {
        SetBusy(false);
        // The busy state also ends on an exception, which is then passed on.
        throw;
    }
    SetBusy(false);
}

void TformQOServiceDossivaState::ShowInformationBox(std::string_view key) {
    ShowInformation(&session_, std::string(lang_.Text(key)), true, false, false, view_->OwnerForm());
}

} // namespace qo
