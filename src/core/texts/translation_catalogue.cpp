/*
 * Holds the whole translation catalogue as constant tables built into the program and answers
 * lookups by table name and key with a plain linear search. The row arrays stay in an anonymous
 * namespace; kTables ties each window class name, or kDataModuleTable, to its rows, and
 * TranslationTables, FindTranslation and Translate are the only ways to reach them. Translate sits
 * on FindTranslation and only adds the choice of language, so a Translator, which calls Translate,
 * sees a missing table, a missing key and an unsupported language exactly as the free function
 * does. Nothing here is written after start-up, so lookups need no set-up and no order of calls.
 */
#include "core/texts/translation_catalogue.h"

namespace qo {
namespace {

// The data module's texts: the message layer, progress texts, the time-stamp credit, pseudo-device names,
// service descriptions and the data module's own questions and warnings.
constexpr TranslationRow kDataModuleRows[] = {
    {"IDS_0", "Non è possibile controfirmare un documento non firmato.",
     "Is not possible to countersign not signed document."},
    {"IDS_1", "Smartcard non presente nel lettore", "Smartcard not found in reader"},
    {"IDS_2", "PIN bloccato.", "PIN locked."},
    {"IDS_3", "Occorre effettuare la procedura di sblocco utilizzando il PUK.",
     "It needs to perform the unlock procedure with PUK."},
    {"IDS_6", "Lettura certificato", "Certificate access"},
    {"IDS_16", "PIN Scaduto.", "PIN expired."},
    {"IDS_19", "Lunghezza del PIN non valida.", "PIN length invalid."},
    {"IDS_21", "Firma non selezionata", "Signature not selected"},
    {"IDS_23", "File ", ""},
    {"IDS_25", "Firma documento", "Sign document"},
    {"IDS_27", "Non è possibile marcare un documento non firmato.",
     "Is not possible to timestamp not signed document."},
    {"IDS_31", "Lettore smartcard non presente.", "Reader not found."},
    {"IDS_33", "PIN errato.", "PIN invalid."},
    {"IDS_34", "PUK errato.", "PUK invalid."},
    {"IDS_35",
     "Il certificato indicato per la firma del pdf non contiene la chiave privata necessaria oppure la password "
     "indicata per l'estrazione della chiave è errata.",
     "Certificate private key does not exists or password incorrect."},
    {"IDS_36",
     "E' stato indicato il certificato per la firma del pdf ma non il certificato da utilizzare per la protezione "
     "dei dati biometrici.",
     ""},
    {"IDS_39", "PUK bloccato.", "PUK locked."},
    {"IDS_43", "La smartcard non è più utilizzabile.", "Smartcard unusable."},
    {"IDS_45", "Password di protezione non valida.", "Password invalid."},
    {"IDS_46", "Smartcard non presente.", "Smartcard not found."},
    {"IDS_47", "L'applicazione non ha i permessi per questa operazione.\nEseguire l'applicazione come amministratore.",
     "It needs administrator rigths to perform this operation."},
    {"IDS_49", "Password di protezione della chiave privata errata.", "Priave key password invalid."},
    {"IDS_50", "Impossibile connettersi alla smartcard:", "Smartcard connection error:"},
    {"IDS_51", "Errore durante il tentativo di lettura della smartcard: ", "Smartcard access error:"},
    {"IDS_52", "Lettura smart card", "Smartcard access"},
    {"IDS_53", "Accesso lettore smart card", "Reader access"},
    {"IDS_55", "Impossibile creare il file temporaneo per", "Unable to create temp file for"},
    {"IDS_56", "Non è possibile leggere il certificato dalla smartcard.", "Unable to read certificate."},
    {"IDS_58", "Non è possibile modificare un documento protetto.", "Unable to modify a protected document."},
    {"IDS_60", "Il documento non risulta essere un file firmato:", "The document is not a signed file:"},
    {"IDS_61", "Non è possibile verificare un documento protetto.", "Unable to verify a protected document."},
    {"IDS_62", "Il documento non risulta essere un file TSD:", "The document is not a TSD file:"},
    {"IDS_63", "Il documento non risulta essere una marca temporale:", "The document is not a timestamp file:"},
    {"IDS_64", "La smartcard non contiene certificati utilizzabili per la firma digitale.",
     "The smartcard does not contain certificates for digial signature."},
    {"IDS_65", "Utente e password errati e/o marche temporali esaurite.",
     "Username and password incorrect or timestamps terminated."},
    {"IDS_66", "Processo di firma interrotto dall'utente.", "Signature process terminated by user."},
    {"IDS_67", "Non è stato possibile creare il pdf senza dati biometrici",
     "Unable to create pdf document without biometrci data."},
    {"IDS_68", "Non ci sono firme da effettuare.", "No signatures to process."},
    {"IDS_69", "Nessuna firma è stata effettuata.", "No signature processed."},
    {"IDS_95", "Descrizione=150", "Description=150"},
    {"IDS_102", "Valore=150", "Value=150"},
    {"IDS_103", "Nome", "Name"},
    {"IDS_105", "Marche acquistate", "Purchased"},
    {"IDS_106", "Marche utilizzate", "Used"},
    {"IDS_108", "Marche residue", "Remaining"},
    {"IDS_110", "illimitate", "Unlimited"},
    {"IDS_111", "Ultimo utilizzo", "Last use"},
    {"IDS_112", "Ultimo acquisto", "Last purchase"},
    {"IDS_114", "Informazioni marche temporali", "Timestamp information"},
    {"IDS_147", "Sfoglia", ""},
    {"IDS_148", "Certificati Windows", ""},
    {"IDS_150", "Certificato proveniente da un ente sconosciuto.", "Certificate issuer unknown."},
    {"IDS_155", "Sblocco PIN eseguito con successo.", "PIN unlocked with success."},
    {"IDS_186", "Errore di connessione http : ", "Http connection error : "},
    {"IDS_190", "Servizio sconosciuto", ""},
    {"IDS_194", "Funzionalità non ancora supportata.", "Feature not yet supported."},
    {"IDS_198", "Non è possibile controfirmare una firma marcata temporalmente in formato XAdES-T.",
     "Unable to countersign a timestamped signature in XAdES-T format."},
    {"IDS_199", "Errore di marcatura temporale : ", "Timestamp error : "},
    {"IDS_200", "%s SDK non installata", "%s SDK not installed"},
    {"IDS_202", "Impossibile accedere al servizio di firma remota: ", ""},
    {"IDS_207", "Si desidera inserire il PUK per sbloccare il dispositivo?", "Enter PUK to unlock device?"},
    {"IDS_216", "Firma remota", ""},
    {"IDS_223", "Decodifica dati", ""},
    {"IDS_224", "Gestione documentale", ""},
    {"IDS_285", "Nome: ", "Name: "},
    {"IDS_286", "Marche acquistate: ", "Purchased: "},
    {"IDS_287", "Marche utilizzate: ", "Used: "},
    {"IDS_288", "Marche residue: ", "Remaining: "},
    {"IDS_290", "Ultimo utilizzo: ", "Last use: "},
    {"IDS_291", "Ultimo acquisto: ", "Last purchase: "},
    {"IDS_294", "Generico", "Generic"},
    {"IDS_330", "Certificato di protezione dati biometrici non abilitato",
     "Biometric data protection certificate not enabled"},
    {"IDS_343", "File certificato", "Certificate file"},
    {"IDS_344", "Il servizio non supporta le funzionalità richieste", ""},
    {"IDS_345", "Certificato per firma grafometrica non trovato", "Graphometric signature certificate not found"},
    {"IDS_352", "Nodo XML non trovato", "XML node not found"},
    {"IDS_355", "Certificato scaduto", "Certificate expired"},
    // What the services' transport tells the user.
    {"Transport.NoConnection", "Impossibile connettersi al servizio", "Unable to connect to the service"},
    {"Transport.TimedOut", "Il servizio non ha risposto nel tempo previsto", "The service did not answer in time"},
    {"Transport.AnswerTooLarge", "La risposta del servizio supera la dimensione consentita",
     "The service's answer exceeds the allowed size"},
    {"Transport.InvalidAnswer", "Il servizio ha inviato una risposta non valida", "The service sent an invalid answer"},
    {"Transport.AccessDenied", "Accesso al servizio negato (%s): verificare i dati di accesso",
     "Access to the service denied (%s): check the access data"},
};

// The base window has only a caption and no English, so Translate gives the Italian caption for
// every language.
constexpr TranslationRow kFormBaseRows[] = {
    {"Caption", "formBase", ""},
};

// The progress caption begins with a space, and Translate returns it as stored, because rows are
// never trimmed.
constexpr TranslationRow kFormProgressRows[] = {
    {"Caption", " Quillora", ""},
};

// Every row of the message dialog has an English text, so an English session sees these buttons
// fully translated; the several OK, yes, no and cancel keys belong to different controls of the
// same window.
constexpr TranslationRow kFormMsgDialogRows[] = {
    {"buttonOk.Caption", "OK", "OK"},
    {"buttonCancel.Caption", "Annulla", "Cancel"},
    {"buttonOk2.Caption", "OK", "OK"},
    {"RzButton1.Caption", "Si", "Yes"},
    {"RzButton2.Caption", "No", "No"},
    {"RzButton3.Caption", "Annulla", "Cancel"},
    {"buttonYes.Caption", "Si", "Yes"},
    {"buttonNo.Caption", "No", "No"},
    {"checkboxNotDislpay.Caption", "Non mostrare più", "Do not show again"},
};

// A single OK caption without English; the Italian "OK" serves every language.
constexpr TranslationRow kFormMsgListDialogRows[] = {
    {"buttonOk.Caption", "OK", ""},
};

// Without English rows, an English session still sees "Annulla" on this window's cancel button,
// since Translate falls back to the Italian text.
constexpr TranslationRow kFormListLockUpRows[] = {
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", ""},
};

// The main window's rows, the long clause labels included, carry no English, so each language
// shows the Italian text. Keys such as "Clauses.Title" and "Options.Group" are role names for
// texts whose control has no name of its own.
constexpr TranslationRow kFormQocaMainRows[] = {
    {"Caption", "Quillora - Device Manager", ""},
    {"Clauses.Title", "Leggere e confermare le seguenti clausole vessatorie", ""},
    {"RzLabel2.Caption",
     "Il Titolare si dichiara pienamente consapevole del fatto che il rinnovo di quanto richiesto è posto in essere "
     "da Orvanta alle condizioni e nei termini previsti nelle Condizioni generali di contratto (Mod.ORV CA01), "
     "presenti sul sito all'indirizzo :",
     ""},
    {"RzLabel3.Caption",
     "Ai sensi e per gli effetti degli artt. 1341 e 1342 c.c., il Titolare, dopo aver preso chiara e integrale "
     "visione delle suddette Condizioni generali (Mod.ORV CA01), dichiara di ben conoscere e accettare "
     "espressamente le clausole contenute nei seguenti articoli: Art. 2 (Struttura del contratto); Art. 3 "
     "(Oggetto); Art. 4 (Conclusione del contratto); Art. 5 (Requisiti hardware e software); Art. 6 (Validità e "
     "rinnovo dei Certificati); Art.7 (Revoca e sospensione dei Certificati); Art. 8 (Prezzo); Art. 9 "
     "(Fatturazione); Art. 10 (Obblighi e responsabilità del Titolare); Art. 11 (Garanzia e assistenza); Art. 12 "
     "(Obblighi e responsabilità del Certificatore); Art. 13 (Clausola risolutiva espressa); Art. 14 (Recesso e "
     "informativa ex D.Lgs. 206/2005 e 70/2003); Art. 15 (Disposizioni generali); Art. 17 (Foro competente).",
     ""},
    {"buttonNext.Caption", "Avanti >", ""},
    {"RzButton2.Caption", "Chiudi", ""},
    {"RenewCertificates.Title", "Rinnovo certificati", ""},
    {"buttonSelectSmartcard.Caption", "Selezione dispositivo", ""},
    {"RenewCertificates.DeviceCodeLabel", "Codice dispositivo", ""},
    {"listviewCertificates.Column0", "Certificato", ""},
    {"listviewCertificates.Column1", "Scadenza", ""},
    {"buttonRenewCert.Caption", "Rinnovo certificati", ""},
    {"buttonAuthParams.Caption", "Dati di accesso al servizio", ""},
    {"buttonClose.Caption", "Chiudi", ""},
    {"Options.Title", "Gestione certificati", ""},
    {"Options.Group", "Opzioni", ""},
    {"Options.RenewItem", "Rinnovo certificati", ""},
    {"RzButton7.Caption", "Avanti >", ""},
    {"RzButton5.Caption", "Chiudi", ""},
};

// Role names such as "UsernameLabel" and "PasswordLabel" stand for unnamed controls; no row has
// English.
constexpr TranslationRow kFormUserAuthenticationParamsRows[] = {
    {"Caption", "Autenticazione", ""},    {"Title", "Inserire i parametri per l'accesso al servizio", ""},
    {"UsernameLabel", "Nome utente", ""}, {"PasswordLabel", "Password", ""},
    {"buttonOK.Caption", "OK", ""},       {"buttonCancel.Caption", "Annulla", ""},
};

// The own strings of the device, PIN, time-stamp, remote-service credentials and archive windows.
constexpr TranslationRow kFormCardReaderRows[] = {
    {"Caption", "Lettore smart card", ""},
    {"lPrompt.Caption", "Selezionare il lettore smart card :", ""},
    {"checkboxLastReader.Caption", "Memorizza il dispositivo selezionato", ""},
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", ""},
    {"IDS_0", "lettore smart card", "smartcard reader"},
    {"IDS_3", "Dispositivo contenente i certificati", "Certificates repository"},
    {"IDS_4", "Selezionare il dispositivo contenente i certificati (", "Select certificates repository ("},
};

// Keys are looked up only inside their own table, so these "Caption" and "buttonOK.Caption" rows
// never mix with the identically keyed rows of other windows.
constexpr TranslationRow kCertFormRows[] = {
    {"Caption", "Certificato", ""},
    {"lPrompt.Caption", "Selezionare il certificato con cui si desidera firmare il documento:", ""},
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", ""},
};

// Only the window's own IDS_0 warning has English; the caption "PIN " keeps its trailing space in
// every language.
constexpr TranslationRow kFormPinRows[] = {
    {"Caption", "PIN ", ""},
    {"labelTitle.Caption", "Inserire il PIN per la lettura della smart card ", ""},
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", ""},
    {"IDS_0", "Attenzione: rischio di blocco del PIN.", "Attention: PIN loking danger"},
};

// Prompt texts for the private-key password, Italian only, so every language shows the Italian
// prompt.
constexpr TranslationRow kFormCertPasswordRows[] = {
    {"Caption", "Password", ""},
    {"labelTitle.Caption", "Inserire la password di protezione della chiave privata", ""},
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", ""},
};

// Three rows hold just "..." with no English, so Translate returns "..." for them in every
// language. The IDS_ keys here are separate from the data module's keys of the same name, for
// example IDS_2 here is "PUK".
constexpr TranslationRow kFormMangePinRows[] = {
    {"Caption", "...", ""},
    {"labelTitle.Caption", "...", ""},
    {"labelOldPin.Caption", "...", ""},
    {"labelNewPin.Caption", "Nuovo PIN", ""},
    {"labelConfirmNewPin.Caption", "Conferma PIN", ""},
    {"SwitchHint", "mostra/nascondi password", ""},
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", ""},
    {"IDS_0", "Sblocco dispositivo", "Unlock device"},
    {"IDS_1", "Inserire il PUK e il nuovo PIN", "Insert PUK and new PIN"},
    {"IDS_2", "PUK", ""},
    {"IDS_3", "Cambio PIN", "Change PIN"},
    {"IDS_4", "Inserire il vecchio e il nuovo PIN", "Insert old and new PIN"},
    {"IDS_5", "Vecchio PIN", "Old PIN"},
    {"IDS_6", "La lunghezza del pin deve essere almeno di 8 caratteri.", "PIN length must be 8 characters."},
};

// All rows of the time-stamp window are Italian only, including the IDS_0 failure text.
constexpr TranslationRow kFormTimestampRows[] = {
    {"Caption", "Marcatura temporale", ""},
    {"Prompt", "Indicare i parametri del servizio di erogazione marche temporali:", ""},
    {"UrlLabel", "TSA URL", ""},
    {"UsernameLabel", "Utente", ""},
    {"PasswordLabel", "Password", ""},
    {"SwitchHint", "mostra/nascondi password", ""},
    {"buttonTimestampCount.Caption", "Controlla marche temporali residue", ""},
    {"checkboxPersistValue.Caption", "Mantieni i valori per tutte le marche", ""},
    {"checkboxNoTimestampParams.Caption", "Non richiedere più", ""},
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", ""},
    {"IDS_0", "Impossibile rilevare informazioni sulle marche temporali residue.", ""},
};

// Most rows have English; buttonOK.Caption has none and falls back to the Italian "OK", which
// reads the same.
constexpr TranslationRow kFormRemoteSignatureCredentialsRows[] = {
    {"Caption", "Servizio remoto", "Remote service"},
    {"labelTitle.Caption",
     "Inserire le credenziali di accesso al servizio di firma remota:", "Insert credentials of remote service:"},
    {"labelUsername.Caption", "Utente", "Username"},
    {"labelPassword.Caption", "Password", "Password"},
    {"labelOTP.Caption", "OTP", "OTP"},
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", "Cancel"},
};

// Four rows, each with only an Italian text, so every language shows the Italian text.
constexpr TranslationRow kFormScribantRAServicesCredentialsRows[] = {
    {"Caption", "Servizio remoto", ""},
    {"labelTitle.Caption", "Inserire il nome utente per l'accesso ", ""},
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", ""},
};

// IDS_0 and IDS_1 are fragments that keep their leading and trailing spaces in both languages, and
// Translate gives them back unchanged, so whatever joins them needs no extra spacing.
constexpr TranslationRow kFormOrvantaSignCredentialsRows[] = {
    {"Caption", "Servizio remoto", ""},
    {"labelTitle.Caption", "Inserire le credenziali di accesso al servizio di firma remota:", ""},
    {"labelUsername.Caption", "Dispositivo virtuale", ""},
    {"labelPassword.Caption", "Pin", ""},
    {"labelOTP.Caption", "OTP", ""},
    {"labelOtpType.Caption", "Tipo", ""},
    {"buttonSendSMS.Caption", "Invia SMS", ""},
    {"buttonSettings.Caption", "Impostazioni", ""},
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", ""},
    {"IDS_0", " (valido dal ", " (valid from "},
    {"IDS_1", " al ", " to "},
    {"IDS_2", "Selezione dispositivo virtuale", "Virtual device selection"},
    {"IDS_3", "Dispositivi vituali", "Virtual devices"},
    {"IDS_4", "Selezione dispositivo OTP", "OTP device selection"},
    {"IDS_5", "Dispositivi OTP", "OTP devices"},
};

// The window's controls have English texts, while its IDS_3 to IDS_21 messages do not and fall
// back to Italian in every language.
constexpr TranslationRow kFormDossivaRows[] = {
    {"Caption", "Dossiva", ""},
    {"labelTitle.Caption", "Archiviazione documento", "Archive document"},
    {"labelCentro.Caption", "Centro", "Code"},
    {"labelSportello.Caption", "Sportello", "Office code"},
    {"labelUserPassword.Caption", "Password", "Password"},
    {"checkboxPersitValues.Caption", "Salva i parametri di accesso", "Save login params"},
    {"buttonAccedi.Caption", "Accedi", "Login"},
    {"buttonCancel.Caption", "Annulla", "Cancel"},
    {"labelNome.Caption", "Nome", "Name"},
    {"labelTipo.Caption", "Tipo", "Type"},
    {"tabSoggetti.Caption", "Soggetti collegati", "Connected persons"},
    {"tabOperatori.Caption", "Operatori collegati", "Connected operators"},
    {"buttonNuovoSoggetti.Caption", "Nuovo", "New"},
    {"buttonEliminaSoggetti.Caption", "Elimina", "Delete"},
    {"buttonNuovoOperatori.Caption", "Nuovo", "New"},
    {"buttonEliminaOperatori.Caption", "Elimina", "Delete"},
    {"DenominazioneColumn", "Denominazione", "Denomination"},
    {"labelNote.Caption", "Note", "Note"},
    {"buttonArchivia.Caption", "Archivia", "Archive"},
    {"buttonCancelProperties.Caption", "Annulla", "Cancel"},
    {"IDS_3", "Parametri di accesso non riconosciuti", ""},
    {"IDS_16", "Indicare almeno un soggetto", ""},
    {"IDS_18", "Assegnare un nome al documento", ""},
    {"IDS_19", "Indicare il tipo documento", ""},
    {"IDS_20", "Archiviazione non riuscita.", ""},
    {"IDS_21", "Errore: ", ""},
};

// Only the IDS_1 validation message has English; the labels fall back to Italian.
constexpr TranslationRow kFormDossivaAnagRows[] = {
    {"Caption", "Anagrafica", ""},
    {"labelTitle.Caption", "Dati indentificativi della persona collegata al documento:", ""},
    {"labelCodiceFiscale.Caption", "Codice Fiscale", ""},
    {"labelDenominazione.Caption", "Denominazione", ""},
    {"buttonOK.Caption", "OK", ""},
    {"buttonCancel.Caption", "Annulla", ""},
    {"IDS_1", "Codice fiscale formalmente errato", "Tax code invalid"},
};

// The list of the 19 tables that every lookup searches, in this order. Names are compared exactly,
// case included. A row array left out of this list cannot be found, and if two entries shared a
// name only the first would ever be searched.
constexpr TranslationTable kTables[] = {
    {kDataModuleTable, kDataModuleRows},
    {"TformBase", kFormBaseRows},
    {"TformProgress", kFormProgressRows},
    {"TformMsgDialog", kFormMsgDialogRows},
    {"TformMsgListDialog", kFormMsgListDialogRows},
    {"TformListLockUp", kFormListLockUpRows},
    {"TformqocaMain", kFormQocaMainRows},
    {"TformUserAuthenticationParams", kFormUserAuthenticationParamsRows},
    {"TformCardReader", kFormCardReaderRows},
    {"TcertForm", kCertFormRows},
    {"TformPin", kFormPinRows},
    {"TformCertPassword", kFormCertPasswordRows},
    {"TformMangePin", kFormMangePinRows},
    {"TformTimestamp", kFormTimestampRows},
    {"TformQOServiceRemoteSignatureCredentials", kFormRemoteSignatureCredentialsRows},
    {"TformScribantRAServicesCredentials", kFormScribantRAServicesCredentialsRows},
    {"TformQOServiceOrvantaSignCredentials", kFormOrvantaSignCredentialsRows},
    {"TformQOServiceDossiva", kFormDossivaRows},
    {"TformQOServiceDossivaAnag", kFormDossivaAnagRows},
};

} // namespace

// The span covers the static kTables array, so it stays valid for the whole run of the program.
std::span<const TranslationTable> TranslationTables() {
    return kTables;
}

// Scans the tables in list order, then the named table's rows in order, so the cost grows with the
// number of tables plus that table's rows. The pointer it returns points into static storage and
// never dangles.
const TranslationRow* FindTranslation(std::string_view table, std::string_view key) {
    for (const TranslationTable& candidate : kTables) {
        if (candidate.Name != table) {
            continue;
        }
        // Within a table the first row with an equal key wins, so a repeated key would hide every
        // later row of that key.
        for (const TranslationRow& row : candidate.Rows) {
            if (row.Key == key) {
                return &row;
            }
        }
        // The search ends at the named table even when the key is missing there; no other table is
        // tried. For example, FindTranslation("TformPin", "IDS_2") gives nullptr, although the
        // data module table holds an IDS_2.
        return nullptr;
    }
    // Reached only when no table carries the given name.
    return nullptr;
}

// Translate does no formatting: rows such as IDS_200 and Transport.AccessDenied come back with
// their "%s" still in place for the caller to fill. For example, Translate("TformPin", "Caption",
// ltEnglish) finds an empty English text and returns "PIN ".
std::string_view Translate(std::string_view table, std::string_view key, TLanguageType language) {
    const TranslationRow* row = FindTranslation(table, key);
    // A missing table or key gives an empty view and is not reported as an error.
    if (row == nullptr) {
        return {};
    }
    // Only ltEnglish ever looks at the English column; an empty English text, as in most window
    // rows, falls through to Italian.
    if (language == ltEnglish && !row->English.empty()) {
        return row->English;
    }
    // Every other language value, including one outside the enumeration, gets the Italian text.
    // The view refers to a string literal, so the caller may keep it.
    return row->Italian;
}

} // namespace qo
