/*
 * Turns any exception raised during a renewal into the label shown to the user and, separately,
 * into a detail line for the log. RenewalFailureText tests the error's dynamic type against a
 * fixed chain of kinds, and the first kind that matches wins. Some kinds keep their own text, only
 * capitalised; others get a fixed Italian text or one from the transport texts. Token errors go
 * through a table of PKCS#11 return codes. RenewalFailureDetail reuses the label to decide whether
 * the error's own text would add anything.
 */
#include "app/renewal_failure.h"

#include "common/openssl_error.h"
#include "common/text_utils.h"
#include "devices/cards/pkcs11/pkcs11_error.h"
#include "services/transport/http_client.h"
#include "services/transport/soap_fault.h"
#include "services/transport/transport_texts.h"

namespace qo {

namespace {

constexpr char kUnsendableText[] = "I dati della richiesta non possono essere inviati al servizio";
constexpr char kCryptographyText[] = "Operazione crittografica non riuscita";
constexpr char kUnexpectedText[] = "Errore imprevisto durante il rinnovo";
constexpr char kDeviceGoneText[] = "Il dispositivo di firma non è più raggiungibile: verificare che sia inserito";
constexpr char kDeviceUnsupportedText[] = "Il dispositivo di firma non supporta l'operazione richiesta";
constexpr char kDeviceFailedText[] = "Operazione non riuscita sul dispositivo di firma";

struct DeviceFailure {
    CK_RV Rv;
    const char* Text;
};

// Several return codes share one text, so the user sees the same advice, for example to reinsert
// the device, whatever the exact code.
constexpr DeviceFailure kDeviceFailures[] = {
    {CKR_DEVICE_REMOVED, kDeviceGoneText},
    {CKR_TOKEN_NOT_PRESENT, kDeviceGoneText},
    {CKR_SESSION_HANDLE_INVALID, kDeviceGoneText},
    {CKR_SESSION_CLOSED, kDeviceGoneText},
    {CKR_DEVICE_MEMORY, "Memoria del dispositivo di firma esaurita"},
    {CKR_TOKEN_WRITE_PROTECTED, "Il dispositivo di firma è protetto dalla scrittura"},
    {CKR_FUNCTION_NOT_SUPPORTED, kDeviceUnsupportedText},
    {CKR_MECHANISM_INVALID, kDeviceUnsupportedText},
    {CKR_KEY_TYPE_INCONSISTENT, kDeviceUnsupportedText},
    {CKR_TEMPLATE_INCONSISTENT, kDeviceUnsupportedText},
    {CKR_ATTRIBUTE_VALUE_INVALID, kDeviceUnsupportedText},
};

// A linear scan that returns the first entry with that code; a code absent from the table gets the
// generic device failure text.
std::string DeviceText(CK_RV rv) {
    for (const DeviceFailure& failure : kDeviceFailures) {
        if (failure.Rv == rv) {
            return failure.Text;
        }
    }
    return kDeviceFailedText;
}

} // namespace

std::string RenewalFailureText(const std::exception& error) {
    // The checks run in this order, so an error that is of more than one of these kinds gets the
    // text of the earliest check that matches it.
    if (dynamic_cast<const SoapFault*>(&error)) {
        return CapitalizeFirst(error.what());
    }
    // The label comes from the transport error's status code, looked up as a service status text.
    if (const auto* transport = dynamic_cast<const SoapTransportError*>(&error)) {
        return ServiceStatusText(transport->Status(), ltItalian);
    }
    if (dynamic_cast<const THttpError*>(&error)) {
        // Status 0 selects the service status text for a request that got no answer at all.
        return ServiceStatusText(0, ltItalian); // no answer came back
    }
    if (dynamic_cast<const SoapAnswerError*>(&error)) {
        return TransportText(TTransportText::InvalidAnswer, ltItalian);
    }
    if (dynamic_cast<const SoapRequestError*>(&error)) {
        return kUnsendableText;
    }
    if (const auto* device = dynamic_cast<const Pkcs11Error*>(&error)) {
        return DeviceText(device->Rv());
    }
    if (dynamic_cast<const OpenSslError*>(&error)) {
        return kCryptographyText;
    }
    if (dynamic_cast<const QOException*>(&error)) {
        return CapitalizeFirst(error.what());
    }
    // Any exception of none of the kinds above gets a fixed text, and its own text is then left to
    // the detail.
    return kUnexpectedText;
}

std::string RenewalFailureDetail(const std::exception& error) {
    if (const auto* transport = dynamic_cast<const SoapTransportError*>(&error)) {
        return transport->Reason();
    }
    // Transport and HTTP errors keep their reason for the log, even though their label is a status
    // text.
    if (const auto* http = dynamic_cast<const THttpError*>(&error)) {
        return http->Reason();
    }
    const std::string own = error.what();
    // For example, a SOAP fault "timeout" is labelled "Timeout", which equals the capitalised own
    // text, so the detail is empty; for a token error the label differs, so the detail is what()
    // unchanged.
    return RenewalFailureText(error) == CapitalizeFirst(own) ? std::string() : own;
}

} // namespace qo
