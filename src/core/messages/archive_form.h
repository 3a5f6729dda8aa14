#pragma once

// The document-archive window in two halves, as the UI port sees them: the state with its handlers (made by
// the archive service, which the core does not know) and the window that shows it. The window writes what
// the user types into the controls' content and calls the handlers; the state tells the window which part
// to show again.

#include <cstdint>
#include <string>
#include <vector>

namespace qo {

class ISessionForm;

enum class TArchivePage : std::uint8_t { Login, Properties };
// The two lists of persons linked to the document.
enum class TArchivePersons : std::uint8_t { Subjects, Operators };

// The content of the window's controls.
struct TArchiveFormControls {
    // The "Login" page.
    std::string Centro;
    std::string Sportello;
    std::string UserPassword; // shown masked only; the state wipes it
    bool PersistValues = false;
    bool PersistValuesEnabled = false;
    // The "Properties" page.
    std::string Nome;
    std::vector<std::string> TipoItems;
    int TipoIndex = -1;                 // -1: no type selected
    std::vector<std::string> Soggetti;  // one caption (the name) per linked person
    std::vector<std::string> Operatori; // one caption per linked operator
    std::string Note;
    TArchivePage Page = TArchivePage::Login;
};

// What the state asks of its window.
class IArchiveFormView {
public:
    virtual ~IArchiveFormView() = default;

    // Show the controls of that part again as the state now holds them.
    virtual void ShowLogin() = 0;    // the login edits and the check box
    virtual void ShowPage() = 0;     // the page
    virtual void ShowDocument() = 0; // name, types and note
    virtual void ShowPersons(TArchivePersons list) = 0;
    // Starts and shows, or stops and hides, the busy indicator, and paints at once: the calls that follow keep
    // the GUI thread busy.
    virtual void SetBusy(bool busy) = 0;
    // Closes the window with the modal result.
    virtual void CloseForm(int modalResult) = 0;
    // The window as the owner of the boxes and dialogs that it opens.
    virtual ISessionForm* OwnerForm() = 0;
};

// The state and handlers that the window drives. A handler may raise (a transport error, a service fault, a
// file that cannot be read); the window then ends it at its guarded slot and stays open.
class IArchiveForm {
public:
    virtual ~IArchiveForm() = default;

    virtual TArchiveFormControls& Controls() = 0;
    // The window that shows the state while it is open; nullptr once it goes.
    virtual void SetView(IArchiveFormView* view) = 0;

    virtual void FormCreate() = 0;
    virtual void FormShow() = 0;
    // After the user changed editCentro or editSportello.
    virtual void editCentroChange() = 0;
    virtual void buttonAccediClick() = 0;
    virtual void buttonArchiviaClick() = 0;
    // "Nuovo" and "Elimina" of a list, and a double-click on one of its items.
    virtual void buttonNuovoClick(TArchivePersons list) = 0;
    virtual void buttonEliminaClick(TArchivePersons list, const std::vector<int>& selected) = 0;
    virtual void listviewDblClick(TArchivePersons list, int index) = 0;
};

} // namespace qo
