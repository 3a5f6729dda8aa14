/*
 * Declares the request and answer types of the archive port and the name tables that give its
 * enumerations their wire text. Each struct's SoapFields tuple is the single description the SOAP
 * layer uses to write and read it, member by member, in tuple order. DVWEbAccessCredential and
 * DVDocumentWriter go out in requests, DVServiceResult and DVRowProfileData come back. The
 * enumerations and their EnumNameTable arrays are kept parallel: DVServiceResult::Code turns a
 * table index straight into a ResultCodeEnum, so adding, removing or reordering a member in one
 * place without the other changes which code a received text maps to.
 */
#pragma once

// The SOAP types of the archive service's port, each with its field table in declaration order (the order on
// the wire; a derived type's members follow its base's). Texts and bytes that are sent only once assigned are
// std::optional; integers, enumerations, GUIDs and date-times are plain values, always sent. Arrays travel in a
// wrapper element whose items are named after their type.

#include "common/enum_names.h"
#include "services/transport/soap_date_time.h"
#include "services/transport/soap_xml.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qo::dv {

// The order of the members is the order of EnumNameTable's Names below; each Names[i] is the wire
// text of member i, and the names are kept exactly as the service spells them.
enum class ResultCodeEnum : std::uint8_t {
    None,
    Succesful,
    CredentialDatabaseAliasIsEmpty,
    CredentialUserNameIsEmpty,
    CredentialUserPasswordIsEmpty,
    DocumentImageIsEmpty,
    DocumentNameIsEmpty,
    ProfileCodeIsEmpty,
    DatabaseAliasUnKnow,
    DatabaseConnectionError,
    UserCheckLoginError,
    StoragePathNotFound,
    DocumentUploadError,
    DocumentFileHashError,
    ProfileCodeUnKnow,
    ClassificationUnKnow,
    DatabaseInsertError,
    StorageFileCopyError,
};

// The identifiers differ from the wire text: None2, In_ and Out_ are written and read as "None",
// "In" and "Out" through the table at the end of this block.
enum class DocumentTypeEnum : std::uint8_t { None2, In_, Out_ };

} // namespace qo::dv

namespace qo {

// Eighteen names for eighteen members; Code() searches this array and casts the found index, so
// its order must follow the enumeration's.
template <> struct EnumNameTable<dv::ResultCodeEnum> {
    static constexpr std::string_view Names[] = {"None",
                                                 "Succesful",
                                                 "CredentialDatabaseAliasIsEmpty",
                                                 "CredentialUserNameIsEmpty",
                                                 "CredentialUserPasswordIsEmpty",
                                                 "DocumentImageIsEmpty",
                                                 "DocumentNameIsEmpty",
                                                 "ProfileCodeIsEmpty",
                                                 "DatabaseAliasUnKnow",
                                                 "DatabaseConnectionError",
                                                 "UserCheckLoginError",
                                                 "StoragePathNotFound",
                                                 "DocumentUploadError",
                                                 "DocumentFileHashError",
                                                 "ProfileCodeUnKnow",
                                                 "ClassificationUnKnow",
                                                 "DatabaseInsertError",
                                                 "StorageFileCopyError"};
};
template <> struct EnumNameTable<dv::DocumentTypeEnum> {
    // Index 0 is "None" for None2, 1 "In" for In_, 2 "Out" for Out_.
    static constexpr std::string_view Names[] = {"None", "In", "Out"};
};

} // namespace qo

namespace qo::dv {

// The array form shared by the contact lists of DVDocumentWriter and the profiles answer: a
// wrapper element holding the items.
inline constexpr SoapArrayForm kWrapped = SoapArrayForm::Wrapped;

// All three members are optional, so one left unset is not sent at all rather than sent empty.
struct DVWEbAccessCredential {
    std::optional<std::string> DatabaseAlias;
    std::optional<std::string> UserName;
    std::optional<std::string> UserPassword;
    static constexpr auto SoapFields() {
        using T = DVWEbAccessCredential;
        return std::tuple{SoapField("DatabaseAlias", &T::DatabaseAlias), SoapField("UserName", &T::UserName),
                          SoapField("UserPassword", &T::UserPassword)};
    }
};

// The answer of a login check or an archiving. The code is kept as the text received, so that a name this
// program does not know is shown as it came and never taken for success.
struct DVServiceResult {
    // A plain string rather than the enumeration, so any received text can be kept and shown.
    std::string ResultCode;
    std::optional<std::string> ResultMessage;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("ResultCode", &DVServiceResult::ResultCode),
                          SoapField("ResultMessage", &DVServiceResult::ResultMessage)};
    }

    // The member that the code names exactly (blanks around it ignored); nothing for any other text.
    std::optional<ResultCodeEnum> Code() const;
    // An unknown or empty code gives no value, which never equals Succesful, so it counts as a
    // failure.
    bool Succeeded() const { return Code() == ResultCodeEnum::Succesful; }
};

// The person form sent in both contact lists of a document and edited by the window; CodiceFiscale
// is the text BuildContacts compares, letter case ignored.
struct DVDocumentWriterContact {
    std::optional<std::string> Codice;
    std::optional<std::string> Denominazione;
    std::optional<std::string> CodiceFiscale;
    static constexpr auto SoapFields() {
        using T = DVDocumentWriterContact;
        return std::tuple{SoapField("Codice", &T::Codice), SoapField("Denominazione", &T::Denominazione),
                          SoapField("CodiceFiscale", &T::CodiceFiscale)};
    }
};

// 30 December 1899, 00:00, without a zone: the runtime's zero date-time.
inline TSoapDateTime ZeroSoapDateTime() {
    using namespace std::chrono;
    // The zone is left unset, so the value is written without an offset.
    return TSoapDateTime{sys_days(year(1899) / December / 30), std::nullopt};
}

struct DVDocumentWriter {
    std::optional<std::string> DocumentoNome;
    // Logged by size only, through the port's SizeOnlyElements.
    std::optional<TSoapBinary> DocumentoImage;
    std::optional<std::string> DocumentoNote;
    TSoapDateTime DocumentoData;
    std::optional<std::string> ProfiloCodice;
    // Left unset, a list is not sent; set, even empty, it goes as a wrapper element whose items
    // are named "DVDocumentWriterContact".
    std::optional<std::vector<DVDocumentWriterContact>> AnagrafeRiferimento;
    std::optional<std::vector<DVDocumentWriterContact>> AnagrafeControParte;
    // Integers are always sent, so a period that is never filled goes as 0.
    std::int32_t PeriodoAnno = 0;
    std::int32_t PeriodoMese = 0;
    std::int32_t FileDigitalSigned = 0;
    std::int32_t FileTimeStampSigned = 0;
    // Unless set, this date is sent as the zero date-time, 30 December 1899 at midnight.
    TSoapDateTime DataEvasione = ZeroSoapDateTime();
    static constexpr auto SoapFields() {
        using T = DVDocumentWriter;
        return std::tuple{
            SoapField("DocumentoNome", &T::DocumentoNome),
            SoapField("DocumentoImage", &T::DocumentoImage),
            SoapField("DocumentoNote", &T::DocumentoNote),
            SoapField("DocumentoData", &T::DocumentoData),
            SoapField("ProfiloCodice", &T::ProfiloCodice),
            SoapField("AnagrafeRiferimento", &T::AnagrafeRiferimento, kWrapped, "DVDocumentWriterContact"),
            SoapField("AnagrafeControParte", &T::AnagrafeControParte, kWrapped, "DVDocumentWriterContact"),
            SoapField("PeriodoAnno", &T::PeriodoAnno),
            SoapField("PeriodoMese", &T::PeriodoMese),
            SoapField("FileDigitalSigned", &T::FileDigitalSigned),
            SoapField("FileTimeStampSigned", &T::FileTimeStampSigned),
            SoapField("DataEvasione", &T::DataEvasione)};
    }
};

// The base of a profile row; through tuple_cat its two fields come first on the wire, before the
// derived type's own.
struct kvtDAERowColumnsContainerBase {
    std::int32_t RowID = 0;
    std::string RowGC; // a GUID as text
    static constexpr auto SoapFields() {
        using T = kvtDAERowColumnsContainerBase;
        return std::tuple{SoapField("RowID", &T::RowID), SoapField("RowGC", &T::RowGC)};
    }
};

// A document type (profile) of the archive. The program reads only Codice and Descrizione, so a member that
// does not read is taken as its default rather than failing the whole list.
struct DVRowProfileData : kvtDAERowColumnsContainerBase {
    // The only two members the program uses; the rest are declared so that the row's full field
    // list can be read.
    std::optional<std::string> Codice;
    std::optional<std::string> Descrizione;
    std::int32_t EMailInoltro = 0;
    // Defaults to None2, read as "None", when the answer leaves the member out.
    DocumentTypeEnum DocumentType = DocumentTypeEnum::None2;
    std::int32_t lnkIDDepartment = 0;
    std::int32_t lnkIDClassification = 0;
    std::int32_t lnkIDDossier = 0;
    std::int32_t lnkIDStateDocument = 0;
    std::int32_t lnkIDContactSender = 0;
    std::int32_t lnkIDContactReceiver = 0;
    std::optional<std::string> Note;
    std::int32_t CodiceBCode = 0;
    std::optional<std::string> CodiceBCodeFFEAN13;
    std::optional<std::string> CodiceBCodeEAN13;
    std::optional<std::string> CodiceBCodeCODE39;
    std::int32_t lnkIDMailTemplate = 0;
    std::int32_t lnkIDMailAccount = 0;
    std::int32_t lnkIDContactReference = 0;
    std::int32_t lnkIDDocumentType01 = 0;
    std::int32_t lnkIDContactGroup = 0;
    std::int32_t lnkIDLocation = 0;
    std::int32_t lnkIDContactCounterPart = 0;

    // With lenient reading, a member that fails to read keeps the default given here, so one odd
    // value does not lose the whole profiles list.
    static constexpr bool SoapReadLeniently = true;
    static constexpr auto SoapFields() {
        using T = DVRowProfileData;
        // Appending the derived fields to the base's tuple gives the wire order RowID, RowGC,
        // Codice, and onward.
        return std::tuple_cat(kvtDAERowColumnsContainerBase::SoapFields(),
                              std::tuple{SoapField("Codice", &T::Codice),
                                         SoapField("Descrizione", &T::Descrizione),
                                         SoapField("EMailInoltro", &T::EMailInoltro),
                                         SoapField("DocumentType", &T::DocumentType),
                                         SoapField("lnkIDDepartment", &T::lnkIDDepartment),
                                         SoapField("lnkIDClassification", &T::lnkIDClassification),
                                         SoapField("lnkIDDossier", &T::lnkIDDossier),
                                         SoapField("lnkIDStateDocument", &T::lnkIDStateDocument),
                                         SoapField("lnkIDContactSender", &T::lnkIDContactSender),
                                         SoapField("lnkIDContactReceiver", &T::lnkIDContactReceiver),
                                         SoapField("Note", &T::Note),
                                         SoapField("CodiceBCode", &T::CodiceBCode),
                                         SoapField("CodiceBCodeFFEAN13", &T::CodiceBCodeFFEAN13),
                                         SoapField("CodiceBCodeEAN13", &T::CodiceBCodeEAN13),
                                         SoapField("CodiceBCodeCODE39", &T::CodiceBCodeCODE39),
                                         SoapField("lnkIDMailTemplate", &T::lnkIDMailTemplate),
                                         SoapField("lnkIDMailAccount", &T::lnkIDMailAccount),
                                         SoapField("lnkIDContactReference", &T::lnkIDContactReference),
                                         SoapField("lnkIDDocumentType01", &T::lnkIDDocumentType01),
                                         SoapField("lnkIDContactGroup", &T::lnkIDContactGroup),
                                         SoapField("lnkIDLocation", &T::lnkIDLocation),
                                         SoapField("lnkIDContactCounterPart", &T::lnkIDContactCounterPart)});
    }
};

} // namespace qo::dv
