/*
 * Turns numeric message codes into display text. kMessageCodes maps each code to a translation key
 * or to a row of kDeviceTexts, the built-in device texts in six languages, with how an argument
 * and a caller's detail are joined in. Codes below 101 are composed by GetMessageText, codes from
 * 101 by GetDeviceMessageText, and PKCS#11 return values reach device codes through kPkcs11Errors.
 */
#include "core/texts/message_texts.h"

#include "core/texts/translation_catalogue.h"

#include <array>

namespace qo {
namespace {

constexpr std::string_view kCr = "\r";

using enum DetailJoin;
using enum TextArgument;

// Codes 21 and 26 have no row, so they count as unknown and GetMessageText hands back the detail
// alone. Rows 13 and 14 carry no key and take device texts 8 and 10 filled with the tablet name.
constexpr MessageCodeRow kMessageCodes[] = {
    {1, "IDS_50", {}, -1, NoArgument, {}, NewLine},     {2, "IDS_51", {}, -1, NoArgument, {}, NewLine},
    {3, "IDS_55", {}, -1, NoArgument, {}, NewLine},     {4, "IDS_56", {}, -1, NoArgument, {}, Dropped},
    {5, "IDS_58", {}, -1, NoArgument, {}, Dropped},     {6, "IDS_60", {}, -1, NoArgument, {}, NewLine},
    {7, "IDS_61", {}, -1, NoArgument, {}, Dropped},     {8, "IDS_62", {}, -1, NoArgument, {}, NewLine},
    {9, "IDS_63", {}, -1, NoArgument, {}, NewLine},     {10, "IDS_64", {}, -1, NoArgument, {}, Dropped},
    {11, "IDS_65", {}, -1, NoArgument, {}, Dropped},    {12, "IDS_66", {}, -1, NoArgument, {}, Dropped},
    {13, {}, {}, 8, TabletName, {}, Appended},          {14, {}, {}, 10, TabletName, {}, Dropped},
    {15, "IDS_67", {}, -1, NoArgument, {}, Dropped},    {16, "IDS_68", {}, -1, NoArgument, {}, Dropped},
    {17, "IDS_69", {}, -1, NoArgument, {}, Dropped},    {18, "IDS_186", {}, -1, NoArgument, {}, Appended},
    {19, "IDS_199", {}, -1, NoArgument, {}, Appended},  {20, "IDS_200", {}, -1, Fixed, "TabletPC", Dropped},
    {22, "IDS_330", {}, -1, NoArgument, {}, Dropped},   {23, "IDS_150", {}, -1, NoArgument, {}, Dropped},
    {24, "IDS_200", {}, -1, Fixed, "Tablet", Appended}, {25, "IDS_35", {}, -1, NoArgument, {}, Dropped},
    {27, "IDS_352", {}, -1, NoArgument, {}, Dropped},   {101, "IDS_0", {}, -1, NoArgument, {}, NoDetail},
    {102, "IDS_1", {}, -1, NoArgument, {}, NoDetail},   {103, "IDS_2", "IDS_3", -1, NoArgument, {}, NoDetail},
    {104, "IDS_16", {}, -1, NoArgument, {}, NoDetail},  {105, "IDS_19", {}, -1, NoArgument, {}, NoDetail},
    {106, "IDS_21", {}, -1, NoArgument, {}, NoDetail},  {107, "IDS_27", {}, -1, NoArgument, {}, NoDetail},
    {108, "IDS_31", {}, -1, NoArgument, {}, NoDetail},  {109, "IDS_33", {}, -1, NoArgument, {}, NoDetail},
    {110, "IDS_34", {}, -1, NoArgument, {}, NoDetail},  {111, "IDS_39", "IDS_43", -1, NoArgument, {}, NoDetail},
    {112, "IDS_45", {}, -1, NoArgument, {}, NoDetail},  {113, "IDS_46", {}, -1, NoArgument, {}, NoDetail},
    {114, "IDS_47", {}, -1, NoArgument, {}, NoDetail},  {115, "IDS_49", {}, -1, NoArgument, {}, NoDetail},
    {116, "IDS_194", {}, -1, NoArgument, {}, NoDetail}, {117, "IDS_198", {}, -1, NoArgument, {}, NoDetail},
    {118, "IDS_345", {}, -1, NoArgument, {}, NoDetail}, {119, "IDS_355", {}, -1, NoArgument, {}, NoDetail},
};

// Device-text languages in their own order.
enum DeviceTextLanguage { dlItalian, dlEnglish, dlGerman, dlFrench, dlSpanish, dlPortuguese, dlCount };

// Texts is indexed by DeviceTextLanguage, so the columns must keep the order Italian, English,
// German, French, Spanish, Portuguese.
struct DeviceTextRow {
    std::array<std::string_view, dlCount> Texts;
    std::string_view GermanShort; // empty: the German text has no short form
};

// Row n answers device-text index n: 8 and 10 are the not-detected and disconnected messages used
// by codes 13 and 14, and only row 6 has a German short form.
constexpr DeviceTextRow kDeviceTexts[] = {
    {{"Ok", "Ok", "Ok", "Ok", "Ok", "Ok"}, {}},
    {{"Annulla", "Cancel", "Abbrechen", "Annuler", "Cancelar", "Cancelar"}, {}},
    {{"Cancella", "Reset", "Löschen", "Effacer", "Borrar", "Limpar"}, {}},
    {{"Visualizza", "View", "Anzeigen", "Visualize", "Visualizar", "Visualizar"}, {}},
    {{"Sù", "Up", "Rauf", "Haut", "Arriba", "Cima"}, {}},
    {{"Giù", "Down", "Runter", "Bas", "Abajo", "Baixo"}, {}},
    {{"Firma", "Sign", "Unterschrift", "Signer", "Firmar", "Assinar"}, "Untersch."},
    {{"Acquisizione firma", "Signature acquisition", "Unterschrift acquisition", "Acquisition de la signature",
      "Aquisición de la firma", "Aquisição assinatura"},
     {}},
    {{"Il dispositivo %s non è stato rilevato.", "The device %s was not detected.",
      "Die Vorrichtung %s wurde nicht erkannt.", "L'appareil %s n'a pas été détecté.",
      "El dispositivo %s no se detectó.", "O dispositivo %s nao foi detectada."},
     {}},
    {{"Il dispositivo %s non è stato rilevato.\rRiprovare?", "The device %s was not detected.\rRetry?",
      "Die Vorrichtung %s wurde nicht erkannt.\rVersuchen es erneut?", "L'appareil %s n'a pas été détecté.\rRéessayer?",
      "El dispositivo %s no se detectó.\rIntentarlo de nuevo?", "O dispositivo %s nao foi detectada.\rTentar de novo?"},
     {}},
    {{"Il dispositivo %s è stato scollegato.", "The device %s has been disconnected.",
      "Die Vorrichtung %s wurde getrennt.", "L'appareil %s a été débranché.", "El dispositivo %s se ha desconectado.",
      "O dispositivo %s foi desconectado."},
     {}},
    {{"Firma obbligatoria", "Signature required", "Unterschrift erforderlich", "Signature requise", "Firma requerida",
      "Assinatura necessária"},
     {}},
    {{"Firma inconsistente", "Inconsistent signature", "Unterzeichnung inkonsistente", "Signature incompatible",
      "Firma inconsistente", "Assinatura inconsistente"},
     {}},
    {{"Informazioni", "Information", "Information", "Informations", "Información", "Informações"}, {}},
    {{"Attenzione", "Attention", "Achtung", "Attention", "Atención", "Atenção"}, {}},
    {{"tablet con cifratura", "tablet with encryption", "tablet mit verschlusselung", "tablet avec cryptage",
      "tablet con encriptación", "tablet com criptografia"},
     {}},
    {{"tablet senza cifratura", "tablet without encryption", "tablet ohne verschlusselung", "tablet sans cryptage",
      "tablet sin cifrado", "tablet sem criptografia"},
     {}},
    {{"Si desidera annullare il processo di firma?", "Do you want to cancel the signing precess?",
      "Sie wollen die Unterzeichnung abzubrechen?", "Vous souhaitez annuler le processus de signature",
      "Usted desea cancelar al proceso de firma?", "Você deseja cancelar o processo de assinatura?"},
     {}},
    {{"Firma fuori dai limiti", "Signing out of bounds", "Unterzeichnung außerhalb der Grenzen",
      "Signature en dehors des limites", "Firma fuera de los limites", "Assinatura fora dos limites"},
     {}},
    {{"Premere CTRL+C per calibrare", "Press CTRL+C to calibrate", "Taste CTRL+C um zu kalibrieren",
      "Tapez CTRL+C pur calibrer", "Escriba CTRL+C para calibrar", "Digite CTRL+C para calibrar"},
     {}},
    {{"Premere più volte con la penna", "Press several times with the pen", "Drücken Sie mehrmals mit dem Stift",
      "Appuyez plusieurs fois avec le stylo", "Pulse varias veces con el lápiz",
      "Pressionar várias vezes com a caneta"},
     {}},
};
// Ties the row count to kDeviceTextCount, the bound GetDeviceText checks indices against.
static_assert(std::size(kDeviceTexts) == kDeviceTextCount);

// PKCS#11 return values that have a message code of their own; the PUK code applies while the PUK is entered.
struct Pkcs11ErrorRow {
    unsigned long ReturnValue;
    int Code;
    int CodeWithPuk;
};

// CKR_PIN_EXPIRED and CKR_PIN_LEN_RANGE give the same code either way; a locked or wrong PIN while
// the PUK is entered gives 111 or 110 instead of 103 or 109.
constexpr Pkcs11ErrorRow kPkcs11Errors[] = {
    {164, 103, 111}, // CKR_PIN_LOCKED
    {163, 104, 104}, // CKR_PIN_EXPIRED
    {162, 105, 105}, // CKR_PIN_LEN_RANGE
    {160, 109, 110}, // CKR_PIN_INCORRECT
};

std::string KeyText(const MessageTextContext& context, std::string_view key) {
    return std::string(Translate(kDataModuleTable, key, context.Language));
}

// The code's own text, formatted when the row asks for it; the detail is not part of it yet.
std::string RowText(const MessageTextContext& context, const MessageCodeRow& row) {
    std::string_view argument;
    // Only TabletName and Fixed rows have an argument; any other kind leaves it empty.
    if (row.Argument == TabletName) {
        argument = context.TabletName;
    } else if (row.Argument == Fixed) {
        argument = row.FixedArgument;
    }
    if (row.DeviceTextIndex >= 0) {
        // Device-backed rows always ask for the short form, which changes only German text that
        // has one; an index outside the table gives an empty text.
        return GetDeviceText(row.DeviceTextIndex, context.DeviceTextLanguage, {argument}, true).value_or("");
    }
    std::string text = KeyText(context, row.Key);
    // Keys of NoArgument rows are not scanned, so a "%s" in their translation stays as written.
    if (row.Argument != NoArgument) {
        text = SubstituteArguments(text, {argument});
    }
    if (!row.SecondKey.empty()) {
        // Example: code 103 gives the translation of IDS_2, a carriage return, then that of IDS_3.
        text.append(kCr).append(KeyText(context, row.SecondKey));
    }
    return text;
}

} // namespace

std::span<const MessageCodeRow> MessageCodeRows() {
    return kMessageCodes;
}

const MessageCodeRow* FindMessageCode(int code) {
    // Linear search in table order; codes are unique here, so the first match is the only one, and
    // the pointer refers into the static table.
    for (const MessageCodeRow& row : kMessageCodes) {
        if (row.Code == code) {
            return &row;
        }
    }
    return nullptr;
}

MessageCodeKind MessageCodeKindOf(int code) {
    if (FindMessageCode(code) == nullptr) {
        return MessageCodeKind::Unknown;
    }
    // Example: 27 is an operation code and 101 a device code; 21 has no row and is unknown.
    return code >= 101 ? MessageCodeKind::Device : MessageCodeKind::Operation;
}

std::string GetMessageText(const MessageTextContext& context, int code, std::string_view detail) {
    const MessageCodeRow* row = FindMessageCode(code);
    // Device codes and unknown codes are not composed here: the detail comes back unchanged, which
    // may be empty.
    if (row == nullptr || MessageCodeKindOf(code) != MessageCodeKind::Operation) {
        return std::string(detail);
    }
    std::string text = RowText(context, *row);
    switch (row->Join) {
    case NewLine:
        // The line break separates the detail; without a detail there is nothing to put on a new line.
        if (!detail.empty()) {
            text.append(kCr).append(detail);
        }
        break;
    // Nothing goes between text and detail: for code 24 the key's text, with "Tablet" in place of
    // its "%s", is followed directly by the detail.
    case Appended:
        text.append(detail);
        break;
    // Dropped rows take a detail but do not show it; NoDetail rows are all device rows and never
    // reach this switch.
    case Dropped:
    case NoDetail:
        break;
    }
    return text;
}

std::string GetDeviceMessageText(const MessageTextContext& context, int code) {
    const MessageCodeRow* row = FindMessageCode(code);
    // Anything else goes through GetMessageText with no detail: an operation code gives its own
    // text, an unknown code an empty string.
    if (row != nullptr && MessageCodeKindOf(code) == MessageCodeKind::Device) {
        return RowText(context, *row);
    }
    return GetMessageText(context, code, {});
}

std::string GetMessageTextByCode(const MessageTextContext& context, int code, std::string_view detail) {
    std::string text = GetMessageText(context, code, detail);
    // A device code with a non-empty detail already came back as that detail, so its device text
    // is looked up only when the detail is empty.
    if (text.empty()) {
        text = GetDeviceMessageText(context, code);
    }
    if (text.empty()) {
        text = detail;
    }
    return text;
}

std::optional<std::string> GetDeviceText(int index, int language, std::initializer_list<std::string_view> arguments,
                                         bool shortForm) {
    if (index < 0 || index >= kDeviceTextCount) {
        return std::nullopt;
    }
    const DeviceTextRow& row = kDeviceTexts[index];
    // Values outside 0 to 5 fall back to the Italian column, which 0 selects anyway: language 7
    // reads Italian.
    if (language < dlEnglish || language >= dlCount) {
        language = dlItalian;
    }
    std::string_view text = row.Texts[language];
    // Example: index 6 in German gives "Untersch." when the short form is asked for and
    // "Unterschrift" otherwise.
    if (language == dlGerman && shortForm && !row.GermanShort.empty()) {
        text = row.GermanShort;
    }
    return SubstituteArguments(text, arguments);
}

std::string GetDeviceTextShort(int index, int language) {
    // No arguments are passed, so each "%s" is removed: index 8 in English reads "The device  was
    // not detected." with two spaces.
    return GetDeviceText(index, language, {}, true).value_or("");
}

std::string SubstituteArguments(std::string_view format, std::initializer_list<std::string_view> arguments) {
    constexpr std::string_view kPlaceholder = "%s";
    std::string result;
    result.reserve(format.size());
    // One argument per placeholder in order; placeholders past the last argument become empty,
    // unused arguments are dropped: "a %s b %s" with {"X"} gives "a X b ".
    const std::string_view* next = arguments.begin();
    for (std::size_t position = 0;;) {
        const std::size_t found = format.find(kPlaceholder, position);
        if (found == std::string_view::npos) {
            result.append(format.substr(position));
            return result;
        }
        result.append(format.substr(position, found - position));
        if (next != arguments.end()) {
            result.append(*next++);
        }
        // Scanning resumes in the format after the placeholder, so a "%s" inside an argument is
        // copied, never replaced.
        position = found + kPlaceholder.size();
    }
}

int Pkcs11ErrorMessageCode(unsigned long returnValue, bool pukFlag) {
    for (const Pkcs11ErrorRow& row : kPkcs11Errors) {
        if (row.ReturnValue == returnValue) {
            // Example: 160 gives 109, or 110 when pukFlag is set.
            return pukFlag ? row.CodeWithPuk : row.Code;
        }
    }
    return kReadyTextCode;
}

std::string Pkcs11ErrorText(const MessageTextContext& context, std::string_view message, unsigned long returnValue,
                            bool pukFlag) {
    const int code = Pkcs11ErrorMessageCode(returnValue, pukFlag);
    if (code != kReadyTextCode) {
        // All mapped codes are 101 or above, so they are device codes and yield their row text.
        return GetDeviceMessageText(context, code);
    }
    std::string text(message);
    // Unmapped values show the caller's message with the number in decimal: "Login failed" and 7
    // give "Login failed (7)".
    text.append(" (").append(std::to_string(returnValue)).append(")");
    return text;
}

} // namespace qo
