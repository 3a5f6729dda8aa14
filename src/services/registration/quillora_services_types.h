/*
 * Requests send csr lists and optional deviceInfo, credentials and titolare values, while answers
 * return lists of dispOTP, dispRemota, smartCardContent and requestHolder, or an optional
 * deviceHolder. The answer types nest. A deviceHolder holds requestedDevice items, each with up to
 * two device values carrying certificateInfo, smartCardContent and raoIr entries. A requestHolder
 * holds requestData items built from richiesta, attributiCertificato, opzioniRichiesta and
 * terzoInteressato. Enumerations get their names from EnumNameTable specializations. Each fault
 * class is made from the SoapFault it is raised for, so a handler for a base fault class also
 * takes its derived classes.
 */
#pragma once

// The SOAP types of the registration service's port, each with its field table in declaration order (which is
// the order on the wire). Members that are always sent are plain values (0 when unassigned); every other
// member is "specified": std::optional, written only when set. Nested objects are optional and arrays are
// vectors. Six arrays travel inline (one element per item, named after the member or "return"); the five
// that only answers carry travel in the default form, read as a wrapper of items or as repeated elements.

#include "common/enum_names.h"
#include "services/transport/soap_date_time.h"
#include "services/transport/soap_fault.h"
#include "services/transport/soap_xml.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace qo::ra {

// Used by csr::certificateType. Its EnumNameTable lists one name per enumerator, in enumerator
// order, so a new enumerator needs its name added at the matching position.
enum class certificateType : std::uint8_t { SOTTOSCRIZIONE, AUTENTICAZIONE };
// Used by smartCardContent::purpose; its two names follow the enumerators in the same order.
enum class contentPurpose : std::uint8_t { DS, CNS };
// Used by smartCardObject::objectType; the four enumerators and the four names in its table
// correspond by position.
enum class objectType : std::uint8_t { X509Cert, PersonalData, NetLink, Image };

} // namespace qo::ra

namespace qo {

// These specializations sit in qo, not qo::ra, because an explicit specialization must be declared
// in the namespace of its primary template; this is why ra is closed before them and reopened
// after them.
template <> struct EnumNameTable<ra::certificateType> {
    static constexpr std::string_view Names[] = {"SOTTOSCRIZIONE", "AUTENTICAZIONE"};
};
template <> struct EnumNameTable<ra::contentPurpose> { static constexpr std::string_view Names[] = {"DS", "CNS"}; };
template <> struct EnumNameTable<ra::objectType> {
    static constexpr std::string_view Names[] = {"X509Cert", "PersonalData", "NetLink", "Image"};
};

} // namespace qo

namespace qo::ra {

// Short names for the array forms that each array field names as its third SoapField argument. The
// form is chosen per field, so one type can mix both, as device does.
inline constexpr SoapArrayForm kInline = SoapArrayForm::Inline;
inline constexpr SoapArrayForm kDefaultForm = SoapArrayForm::Wrapped;

// One item of getOtp's answer. Only idOtp and idTipo are plain ints; the five strings stay empty
// optionals unless set.
struct dispOTP {
    std::optional<std::string> categoria;
    std::optional<std::string> descrizione;
    std::optional<std::string> fornitore;
    // As a plain int this defaults to 0, so a reader cannot tell 0 from a value that was never
    // assigned.
    int idOtp = 0;
    int idTipo = 0;
    std::optional<std::string> prodotto;
    std::optional<std::string> seriale;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("categoria", &dispOTP::categoria), SoapField("descrizione", &dispOTP::descrizione),
                          SoapField("fornitore", &dispOTP::fornitore), SoapField("idOtp", &dispOTP::idOtp),
                          SoapField("idTipo", &dispOTP::idTipo),       SoapField("prodotto", &dispOTP::prodotto),
                          SoapField("seriale", &dispOTP::seriale)};
    }
};

// Optional parameter of enrollRequestRAO and finalizeEnrollRAO. When it is passed, busta is always
// written. For example, a value with only disp set sends busta 0 followed by disp, and no nHSM.
struct deviceInfo {
    int busta = 0;
    std::optional<std::string> disp;
    std::optional<std::string> nHSM;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("busta", &deviceInfo::busta), SoapField("disp", &deviceInfo::disp),
                          SoapField("nHSM", &deviceInfo::nHSM)};
    }
};

// Optional parameter of enrollRequestRAO. A default-made value still writes idOtp 0 and nothing
// else, whereas leaving the parameter absent writes no element for it at all.
struct credentials {
    int idOtp = 0;
    std::optional<std::string> otp;
    std::optional<std::string> password;
    std::optional<std::string> securityCode;
    std::optional<std::string> username;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("idOtp", &credentials::idOtp), SoapField("otp", &credentials::otp),
                          SoapField("password", &credentials::password),
                          SoapField("securityCode", &credentials::securityCode),
                          SoapField("username", &credentials::username)};
    }
};

// Item of the csr lists sent by enrollRequestRAO, renewSmartCardCerts and enrollCerts. Both
// members are optional, so a default-made csr writes neither of them.
struct csr {
    // Qualified with ra:: because the member takes the type's name. Unqualified, the name would
    // change meaning inside the class, which the language forbids.
    std::optional<ra::certificateType> certificateType;
    std::optional<std::string> pkcs10;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("certificateType", &csr::certificateType), SoapField("pkcs10", &csr::pkcs10)};
    }
};

// Item of smartCardContent::objects. content holds binary data as TSoapBinary; objectType is
// qualified with ra:: for the same reason as in csr.
struct smartCardObject {
    std::optional<TSoapBinary> content;
    std::optional<std::string> contentType;
    std::optional<ra::objectType> objectType;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("content", &smartCardObject::content),
                          SoapField("contentType", &smartCardObject::contentType),
                          SoapField("objectType", &smartCardObject::objectType)};
    }
};

// Item of getDispositiviFirmaRemota's answer. The two dates are TSoapDateTime values, not text.
struct dispRemota {
    std::optional<TSoapDateTime> dataFineCert;
    std::optional<TSoapDateTime> dataInizioCert;
    std::optional<std::string> nDispRemota;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("dataFineCert", &dispRemota::dataFineCert),
                          SoapField("dataInizioCert", &dispRemota::dataInizioCert),
                          SoapField("nDispRemota", &dispRemota::nDispRemota)};
    }
};

// Sent as getRenewApprovedDeviceListByOwner's optional titolare, and also carried inside
// requestHolder and deviceHolder. Of its eleven members only idTitolare is a plain int. For
// example, a titolare that sets just codiceFiscale writes codiceFiscale followed by idTitolare 0.
struct titolare {
    std::optional<std::string> codiceCatastaleNascita;
    std::optional<std::string> codiceFiscale;
    std::optional<std::string> cognome;
    std::optional<std::string> comuneNascita;
    // A plain string, unlike the TSoapDateTime dates of dispRemota and certificateInfo.
    std::optional<std::string> dataNascita;
    int idTitolare = 0;
    std::optional<std::string> nome;
    std::optional<std::string> passaporto;
    std::optional<std::string> provinciaNascita;
    std::optional<std::string> sesso;
    std::optional<std::string> statoNascita;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("codiceCatastaleNascita", &titolare::codiceCatastaleNascita),
                          SoapField("codiceFiscale", &titolare::codiceFiscale),
                          SoapField("cognome", &titolare::cognome),
                          SoapField("comuneNascita", &titolare::comuneNascita),
                          SoapField("dataNascita", &titolare::dataNascita),
                          SoapField("idTitolare", &titolare::idTitolare),
                          SoapField("nome", &titolare::nome),
                          SoapField("passaporto", &titolare::passaporto),
                          SoapField("provinciaNascita", &titolare::provinciaNascita),
                          SoapField("sesso", &titolare::sesso),
                          SoapField("statoNascita", &titolare::statoNascita)};
    }
};

// Nested in attributiCertificato. quantitaLimite is always present as an int; codiceValuta is
// present only when set.
struct transactionLimit {
    std::optional<std::string> codiceValuta;
    int quantitaLimite = 0;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("codiceValuta", &transactionLimit::codiceValuta),
                          SoapField("quantitaLimite", &transactionLimit::quantitaLimite)};
    }
};

// Part of a requestData item. Of its sixteen members, carica is the only plain value, and
// transactionLimit nests a whole object.
struct attributiCertificato {
    std::optional<std::string> altri_firma;
    std::optional<std::string> altri_non_firma;
    int carica = 0;
    std::optional<std::string> codiceConvenzione;
    std::optional<std::string> descrizioneConvenzione;
    std::optional<std::string> fineTitolo;
    std::optional<std::string> inizioTitolo;
    std::optional<std::string> orgUnit;
    std::optional<std::string> orgUnit2;
    std::optional<std::string> orgUnit3;
    std::optional<std::string> orgUnit4;
    std::optional<std::string> orgUnit5;
    std::optional<std::string> orgUnitState;
    std::optional<std::string> poteri_firma;
    std::optional<std::string> poteri_non_firma;
    // Qualified with ra:: as in csr, since the member reuses the type's name.
    std::optional<ra::transactionLimit> transactionLimit;
    static constexpr auto SoapFields() {
        using T = attributiCertificato;
        // The wire names keep the members' underscores exactly; a renamed member needs its string
        // here left as the wire spells it.
        return std::tuple{SoapField("altri_firma", &T::altri_firma),
                          SoapField("altri_non_firma", &T::altri_non_firma),
                          SoapField("carica", &T::carica),
                          SoapField("codiceConvenzione", &T::codiceConvenzione),
                          SoapField("descrizioneConvenzione", &T::descrizioneConvenzione),
                          SoapField("fineTitolo", &T::fineTitolo),
                          SoapField("inizioTitolo", &T::inizioTitolo),
                          SoapField("orgUnit", &T::orgUnit),
                          SoapField("orgUnit2", &T::orgUnit2),
                          SoapField("orgUnit3", &T::orgUnit3),
                          SoapField("orgUnit4", &T::orgUnit4),
                          SoapField("orgUnit5", &T::orgUnit5),
                          SoapField("orgUnitState", &T::orgUnitState),
                          SoapField("poteri_firma", &T::poteri_firma),
                          SoapField("poteri_non_firma", &T::poteri_non_firma),
                          SoapField("transactionLimit", &T::transactionLimit)};
    }
};

// Five plain ints and two optional bools. The table follows declaration order, not the alphabet:
// nHSM comes last, after usoTimbro, so moving it in the table moves it on the wire.
struct opzioniRichiesta {
    int dispFirma = 0;
    // An optional bool keeps "not set" apart from false, which the ints beside it cannot do for 0.
    std::optional<bool> ifControlloPEC;
    int lettore = 0;
    int tipoBusta = 0;
    int tipoOtp = 0;
    std::optional<bool> usoTimbro;
    int nHSM = 0;
    static constexpr auto SoapFields() {
        using T = opzioniRichiesta;
        return std::tuple{SoapField("dispFirma", &T::dispFirma),
                          SoapField("ifControlloPEC", &T::ifControlloPEC),
                          SoapField("lettore", &T::lettore),
                          SoapField("tipoBusta", &T::tipoBusta),
                          SoapField("tipoOtp", &T::tipoOtp),
                          SoapField("usoTimbro", &T::usoTimbro),
                          SoapField("nHSM", &T::nHSM)};
    }
};

// All nine members are optional, so a default-made value carries none of them.
struct terzoInteressato {
    std::optional<std::string> cap;
    std::optional<std::string> citta;
    std::optional<std::string> denom_estesa;
    std::optional<std::string> denominazione;
    std::optional<std::string> email;
    std::optional<std::string> indirizzo;
    std::optional<std::string> piva;
    std::optional<std::string> prov;
    std::optional<std::string> telefono;
    static constexpr auto SoapFields() {
        using T = terzoInteressato;
        return std::tuple{SoapField("cap", &T::cap),
                          SoapField("citta", &T::citta),
                          SoapField("denom_estesa", &T::denom_estesa),
                          SoapField("denominazione", &T::denominazione),
                          SoapField("email", &T::email),
                          SoapField("indirizzo", &T::indirizzo),
                          SoapField("piva", &T::piva),
                          SoapField("prov", &T::prov),
                          SoapField("telefono", &T::telefono)};
    }
};

// Carried by both requestedDevice and requestData. Of its thirty-nine members, only docDiverso,
// domicilio, idTitolare and numBusta are always present.
struct richiesta {
    std::optional<std::string> altriFirma;
    std::optional<std::string> altriNonFirma;
    std::optional<std::string> capResidenza;
    std::optional<std::string> cittadinanza;
    std::optional<std::string> codTitolo;
    std::optional<std::string> codiceCatastale;
    std::optional<std::string> comuneResidenza;
    std::optional<bool> creazione_area_privata;
    // The only plain number in these types that is not an int. It holds 0 to 65535, and a wider
    // int assigned to it wraps, so 65536 becomes 0.
    std::uint16_t docDiverso = 0;
    int domicilio = 0;
    std::optional<std::string> email;
    std::optional<std::string> emessoDa;
    std::optional<std::string> emessoIl;
    std::optional<std::string> frazione;
    std::optional<std::string> idRichiesta;
    int idTitolare = 0;
    std::optional<std::string> indirizzoResidenza;
    std::optional<std::string> iscrizioneData;
    std::optional<std::string> iscrizioneNum;
    std::optional<std::string> iscrizioneProv;
    std::optional<std::string> iscrizioneSez;
    std::optional<std::string> lar;
    std::optional<std::string> larUtente;
    std::optional<std::string> newPEC;
    int numBusta = 0;
    std::optional<std::string> numDispositivo;
    std::optional<std::string> numeroDocumento;
    std::optional<std::string> partitaIva;
    std::optional<std::string> pec;
    std::optional<std::string> phoneFax;
    std::optional<std::string> phoneMobile;
    std::optional<std::string> phoneWork;
    std::optional<std::string> poteriFirma;
    std::optional<std::string> poteriNonFirma;
    std::optional<std::string> provinciaResidenza;
    std::optional<std::string> scadenzaDocumento;
    std::optional<std::string> statoResidenza;
    std::optional<std::string> tipoRiconoscimento;
    std::optional<std::string> valuta;
    static constexpr auto SoapFields() {
        using T = richiesta;
        return std::tuple{SoapField("altriFirma", &T::altriFirma),
                          SoapField("altriNonFirma", &T::altriNonFirma),
                          SoapField("capResidenza", &T::capResidenza),
                          SoapField("cittadinanza", &T::cittadinanza),
                          SoapField("codTitolo", &T::codTitolo),
                          SoapField("codiceCatastale", &T::codiceCatastale),
                          SoapField("comuneResidenza", &T::comuneResidenza),
                          SoapField("creazione_area_privata", &T::creazione_area_privata),
                          SoapField("docDiverso", &T::docDiverso),
                          SoapField("domicilio", &T::domicilio),
                          SoapField("email", &T::email),
                          SoapField("emessoDa", &T::emessoDa),
                          SoapField("emessoIl", &T::emessoIl),
                          SoapField("frazione", &T::frazione),
                          SoapField("idRichiesta", &T::idRichiesta),
                          SoapField("idTitolare", &T::idTitolare),
                          SoapField("indirizzoResidenza", &T::indirizzoResidenza),
                          SoapField("iscrizioneData", &T::iscrizioneData),
                          SoapField("iscrizioneNum", &T::iscrizioneNum),
                          SoapField("iscrizioneProv", &T::iscrizioneProv),
                          SoapField("iscrizioneSez", &T::iscrizioneSez),
                          SoapField("lar", &T::lar),
                          SoapField("larUtente", &T::larUtente),
                          SoapField("newPEC", &T::newPEC),
                          SoapField("numBusta", &T::numBusta),
                          SoapField("numDispositivo", &T::numDispositivo),
                          SoapField("numeroDocumento", &T::numeroDocumento),
                          SoapField("partitaIva", &T::partitaIva),
                          SoapField("pec", &T::pec),
                          SoapField("phoneFax", &T::phoneFax),
                          SoapField("phoneMobile", &T::phoneMobile),
                          SoapField("phoneWork", &T::phoneWork),
                          SoapField("poteriFirma", &T::poteriFirma),
                          SoapField("poteriNonFirma", &T::poteriNonFirma),
                          SoapField("provinciaResidenza", &T::provinciaResidenza),
                          SoapField("scadenzaDocumento", &T::scadenzaDocumento),
                          SoapField("statoResidenza", &T::statoResidenza),
                          SoapField("tipoRiconoscimento", &T::tipoRiconoscimento),
                          SoapField("valuta", &T::valuta)};
    }
};

// Item of device::certificati. Issue and expiry each come twice, as a TSoapDateTime (emissione,
// scadenza) and as text (emissioneStr, scadenzaStr). These are separate members, and nothing here
// keeps them in step. keySize is the only plain member.
struct certificateInfo {
    std::optional<TSoapBinary> cert;
    std::optional<std::string> cuc;
    std::optional<TSoapDateTime> emissione;
    std::optional<std::string> emissioneStr;
    std::optional<std::string> issuerDN;
    int keySize = 0;
    std::optional<std::string> keyUsage;
    std::optional<TSoapDateTime> scadenza;
    std::optional<std::string> scadenzaStr;
    std::optional<std::string> subjectDN;
    static constexpr auto SoapFields() {
        using T = certificateInfo;
        return std::tuple{SoapField("cert", &T::cert),
                          SoapField("cuc", &T::cuc),
                          SoapField("emissione", &T::emissione),
                          SoapField("emissioneStr", &T::emissioneStr),
                          SoapField("issuerDN", &T::issuerDN),
                          SoapField("keySize", &T::keySize),
                          SoapField("keyUsage", &T::keyUsage),
                          SoapField("scadenza", &T::scadenza),
                          SoapField("scadenzaStr", &T::scadenzaStr),
                          SoapField("subjectDN", &T::subjectDN)};
    }
};

// Item of the answers of enrollRequestRAO, renewSmartCardCerts and enrollCerts, and of
// device::smartCardContents. objects is a plain vector, not optional, so "no objects" and "an
// empty list" look the same.
struct smartCardContent {
    std::vector<smartCardObject> objects; // Array_Of_smartCardObject, default form
    std::optional<contentPurpose> purpose;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("objects", &smartCardContent::objects, kDefaultForm),
                          SoapField("purpose", &smartCardContent::purpose)};
    }
};

// Optional part of device. Every scalar member is optional; contratto and listino are binary, and
// the two int lists use the default form.
struct raoIr {
    std::optional<std::string> cap;
    std::optional<std::string> codiceFiscale;
    std::optional<std::string> cognome;
    std::optional<std::string> comune;
    std::optional<TSoapBinary> contratto;
    std::optional<std::string> email;
    std::optional<std::string> fax;
    std::optional<std::string> id;
    std::optional<std::string> indirizzo;
    std::optional<TSoapBinary> listino;
    std::optional<std::string> lra;
    std::optional<std::string> nome;
    std::optional<std::string> note;
    // Masked in the logs by its name; never shown.
    std::optional<std::string> password;
    std::optional<std::string> pec;
    std::optional<std::string> provincia;
    std::optional<std::string> telefono;
    // Lists of plain ints: each item is a bare number with no optional around it.
    std::vector<int> tipoBusteGestibili;    // Array_Of_int, default form
    std::vector<int> tipoProdottiGestibili; // Array_Of_int, default form
    std::optional<std::string> tipoRaoIr;
    std::optional<std::string> username;
    static constexpr auto SoapFields() {
        using T = raoIr;
        return std::tuple{SoapField("cap", &T::cap),
                          SoapField("codiceFiscale", &T::codiceFiscale),
                          SoapField("cognome", &T::cognome),
                          SoapField("comune", &T::comune),
                          SoapField("contratto", &T::contratto),
                          SoapField("email", &T::email),
                          SoapField("fax", &T::fax),
                          SoapField("id", &T::id),
                          SoapField("indirizzo", &T::indirizzo),
                          SoapField("listino", &T::listino),
                          SoapField("lra", &T::lra),
                          SoapField("nome", &T::nome),
                          SoapField("note", &T::note),
                          SoapField("password", &T::password),
                          SoapField("pec", &T::pec),
                          SoapField("provincia", &T::provincia),
                          SoapField("telefono", &T::telefono),
                          SoapField("tipoBusteGestibili", &T::tipoBusteGestibili, kDefaultForm),
                          SoapField("tipoProdottiGestibili", &T::tipoProdottiGestibili, kDefaultForm),
                          SoapField("tipoRaoIr", &T::tipoRaoIr),
                          SoapField("username", &T::username)};
    }
};

// Carried twice by requestedDevice, as device and renewDevice. It mixes both array forms:
// certificati is in the default form, while smartCardContents is inline, so each of its items is
// its own smartCardContents element.
struct device {
    std::vector<certificateInfo> certificati; // Array_Of_certificateInfo, default form
    std::optional<std::string> descrizione;
    std::optional<std::string> numDispositivo;
    std::optional<raoIr> rao;
    std::vector<smartCardContent> smartCardContents; // Array_Of_smartCardContent, inline
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("certificati", &device::certificati, kDefaultForm),
                          SoapField("descrizione", &device::descrizione),
                          SoapField("numDispositivo", &device::numDispositivo), SoapField("rao", &device::rao),
                          SoapField("smartCardContents", &device::smartCardContents, kInline)};
    }
};

// Item of deviceHolder::requestedDevice. Every member is an optional object, qualified with ra::
// because each member takes its type's name.
struct requestedDevice {
    std::optional<ra::device> device;
    std::optional<ra::device> renewDevice;
    std::optional<ra::richiesta> richiesta;
    std::optional<ra::terzoInteressato> terzoInteressato;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("device", &requestedDevice::device),
                          SoapField("renewDevice", &requestedDevice::renewDevice),
                          SoapField("richiesta", &requestedDevice::richiesta),
                          SoapField("terzoInteressato", &requestedDevice::terzoInteressato)};
    }
};

// Item of requestHolder::requestData. tipoCertificati is a list of plain strings written inline,
// one tipoCertificati element per string.
struct requestData {
    std::optional<ra::attributiCertificato> attributiCertificato;
    std::optional<ra::opzioniRichiesta> opzioniRichiesta;
    std::optional<ra::richiesta> richiesta;
    std::optional<ra::terzoInteressato> terzoInteressato;
    std::vector<std::string> tipoCertificati; // Array_Of_string, inline
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("attributiCertificato", &requestData::attributiCertificato),
                          SoapField("opzioniRichiesta", &requestData::opzioniRichiesta),
                          SoapField("richiesta", &requestData::richiesta),
                          SoapField("terzoInteressato", &requestData::terzoInteressato),
                          SoapField("tipoCertificati", &requestData::tipoCertificati, kInline)};
    }
};

// Item of getRequestHolder's answer: an optional titolare with its list of requestData.
struct requestHolder {
    std::vector<ra::requestData> requestData; // Array_Of_requestData, default form
    std::optional<ra::titolare> titolare;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("requestData", &requestHolder::requestData, kDefaultForm),
                          SoapField("titolare", &requestHolder::titolare)};
    }
};

// The answer of getRenewApprovedDeviceListByOwner, which returns it inside std::optional, so
// callers test for a value before reading requestedDevice.
struct deviceHolder {
    std::vector<ra::requestedDevice> requestedDevice; // Array_Of_requestedDevice, default form
    std::optional<ra::titolare> titolare;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("requestedDevice", &deviceHolder::requestedDevice, kDefaultForm),
                          SoapField("titolare", &deviceHolder::titolare)};
    }
};

// The arrays of the port.
using Array_Of_csr = std::vector<csr>;
using Array_Of_smartCardObject = std::vector<smartCardObject>;
using Array_Of_requestData = std::vector<requestData>;
using Array_Of_string = std::vector<std::string>;
using Array_Of_requestedDevice = std::vector<requestedDevice>;
using Array_Of_certificateInfo = std::vector<certificateInfo>;
using Array_Of_smartCardContent = std::vector<smartCardContent>;
using Array_Of_int = std::vector<int>;
using Array_Of_dispOTP = std::vector<dispOTP>;
using Array_Of_dispRemota = std::vector<dispRemota>;
using Array_Of_requestHolder = std::vector<requestHolder>;

// The result elements named "return" add no members to their base types ("return" itself is a keyword).
using return_ = dispOTP;
using return2 = dispRemota;
using return3 = smartCardContent;
using return4 = requestHolder;

// The port's faults, raised by the type of the fault's detail element.
class wsFaultBean : public SoapFault {
public:
    // Keeps every part of the SoapFault it is made from. The two detail fields below start at 0
    // and no value.
    explicit wsFaultBean(const SoapFault& fault) : SoapFault(fault) {}
    int error = 0;
    // Named message_ in code but read from the detail field "message", as the table below maps it.
    std::optional<std::string> message_;
    static constexpr auto SoapFields() {
        return std::tuple{SoapField("error", &wsFaultBean::error), SoapField("message", &wsFaultBean::message_)};
    }
};

// Inherits wsFaultBean's constructor and fields unchanged, so a handler for wsFaultBean also
// catches it and sees the same error and message_.
class WSException : public wsFaultBean {
public:
    using wsFaultBean::wsFaultBean;
};

// Adds no detail fields; it holds only the SoapFault it copies, and the same is true of
// ParseException.
class MessagingException : public SoapFault {
public:
    explicit MessagingException(const SoapFault& fault) : SoapFault(fault) {}
};

class ParseException : public SoapFault {
public:
    explicit ParseException(const SoapFault& fault) : SoapFault(fault) {}
};

// What the service's detail elements "MessagingException" and "ParseException" raise.
class MessagingException2 : public MessagingException {
public:
    using MessagingException::MessagingException;
};

// Derives from ParseException, so a handler for ParseException or for SoapFault also takes it. A
// handler meant for ParseException2 alone must come before those.
class ParseException2 : public ParseException {
public:
    using ParseException::ParseException;
};

} // namespace qo::ra
