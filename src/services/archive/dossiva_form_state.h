#pragma once

#include "core/messages/archive_form.h"
#include "core/texts/translation_catalogue.h"
#include "services/archive/dossiva_service_types.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qo {

class DVWebServiceSoap;
class ISessionForm;
class TQOServiceDossiva;
class TQoMemorySession;

// A stored login name split at its first ".": the centre before it, the desk after it (empty without one).
struct TDVUsername {
    std::string Centre;
    std::string Desk;
};

TDVUsername SplitUserName(const std::string& userName);
// The centre alone when the trimmed desk is blank, else centre + "." + desk.
std::string JoinUserName(const std::string& centre, const std::string& desk);
// The archive profile of a document id: "730" gives "CAF.730." + "Int"/"Ord" + "Cng"/"Sng", "QO_INF" gives
// "Doc.InfVa", any other id is its own profile code.
std::string ProfileCodeFor(const std::string& id, bool integrative, bool spouse);
// Whether a contact of the list has that fiscal code, letter case ignored.
bool ContainsTaxCode(const std::vector<dv::DVDocumentWriterContact>& contacts, std::string_view taxCode);
// The contacts sent for a list of persons: each fiscal code once (the first person that has it, letter case
// ignored), with its code and name.
std::vector<dv::DVDocumentWriterContact> BuildContacts(const std::vector<dv::DVDocumentWriterContact>& persons);
// The text of a document that the service refused: IDS_20, a CR, IDS_21, the result code as received, " - "
// and the service's message; code and message cut as other service texts are.
std::string ArchiveFailureText(const Translator& lang, const dv::DVServiceResult& result);

// The person dialog over the contact's fiscal code and name; on OK both are copied back and the answer is
// true. Without a user interface it answers false.
bool ShowPersonDialog(ISessionForm* owner, TQoMemorySession* session, dv::DVDocumentWriterContact& contact);

// The archive window's state and handlers, without any window: the login, the profiles, the prefill from the
// host's parameters, the linked persons and operators, and the archiving itself. The window (or a test)
// shows the controls and drives the handlers through IArchiveForm.
//
// The password is wiped from the controls and the credential when the state goes.
class TformQOServiceDossivaState : public IArchiveForm {
public:
    // The service and the session are borrowed for the life of the state.
    TformQOServiceDossivaState(TQOServiceDossiva& service, TQoMemorySession& session);
    ~TformQOServiceDossivaState() override;
    TformQOServiceDossivaState(const TformQOServiceDossivaState&) = delete;
    TformQOServiceDossivaState& operator=(const TformQOServiceDossivaState&) = delete;

    TQOServiceDossiva* Service;
    std::string FileName;
    // The host's parameters: names compared without regard to case, the first of a name counting.
    std::vector<std::pair<std::string, std::string>> Params;
    dv::DVWEbAccessCredential Credential;
    std::vector<dv::DVRowProfileData> Profiles;
    std::vector<dv::DVDocumentWriterContact> Subjects;
    std::vector<dv::DVDocumentWriterContact> Operators;
    std::string PeriodYear;

    // IArchiveForm
    TArchiveFormControls& Controls() override { return controls_; }
    void SetView(IArchiveFormView* view) override;
    void FormCreate() override;
    void FormShow() override;
    void editCentroChange() override;
    void buttonAccediClick() override;
    void buttonArchiviaClick() override;
    void buttonNuovoClick(TArchivePersons list) override;
    void buttonEliminaClick(TArchivePersons list, const std::vector<int>& selected) override;
    void listviewDblClick(TArchivePersons list, int index) override;

    // The profiles of the service as the types to choose from; then the prefill and the "Properties" page.
    void LoadProfiles();
    // Type, name, period and linked persons from the host's parameters.
    void PrefillFromParams();
    void SetBusy(bool busy);
    // A new client of the archive port at the service's address.
    std::unique_ptr<DVWebServiceSoap> GetArchivePort();
    // The value of the first parameter of that name, letter case ignored; empty when there is none.
    std::string ParamValue(std::string_view name) const;

private:
    std::vector<dv::DVDocumentWriterContact>& Persons(TArchivePersons list);
    void RefreshPersons(TArchivePersons list);
    // Runs the work with the busy indicator on; it goes off however the work ends.
    void WhileBusy(const std::function<void()>& work);
    void ShowInformationBox(std::string_view key);

    TQoMemorySession& session_;
    Translator lang_;
    TArchiveFormControls controls_;
    IArchiveFormView* view_ = nullptr;
};

} // namespace qo
