/*
 * Tests how message codes become user texts in Italian and English. MessageTextContext carries the
 * translation language, a device-text language index and a tablet name. GetMessageText handles
 * operation codes, GetDeviceMessageText handles device codes, and GetMessageTextByCode tries both
 * before falling back to the caller's detail. Further tests cover the six-language device text
 * table and the %s substitution used to format it. They also check that the code table agrees with
 * the translation data module and map PKCS#11 return values to device codes.
 */
#include "core/texts/message_texts.h"

#include "core/texts/translation_catalogue.h"

#include <gtest/gtest.h>

#include <string>

namespace qo {
namespace {

// Italian translation with device-text language 0; English() pairs English with device-text
// language 1, so every case checks both language settings at once.
MessageTextContext Italian() {
    return {ltItalian, 0, "STU-520"};
}
MessageTextContext English() {
    return {ltEnglish, 1, "STU-520"};
}

struct CodeCase {
    int Code;
    std::string_view Detail;
    std::string_view Italian;
    std::string_view English;
};

TEST(MessageTextsTest, OperationCodesJoinTheirDetail) {
    const CodeCase cases[] = {
        // The text alone: a detail given with the code is dropped.
        {4, "ignored", "Non è possibile leggere il certificato dalla smartcard.", "Unable to read certificate."},
        {12, "", "Processo di firma interrotto dall'utente.", "Signature process terminated by user."},
        // The text, CR and the detail; without a detail, the text alone.
        {1, "no reader", "Impossibile connettersi alla smartcard:\rno reader",
         "Smartcard connection error:\rno reader"},
        {2, "lib.so\rfailed", "Errore durante il tentativo di lettura della smartcard: \rlib.so\rfailed",
         "Smartcard access error:\rlib.so\rfailed"},
        {1, "", "Impossibile connettersi alla smartcard:", "Smartcard connection error:"},
        // The text directly followed by the detail.
        {18, "HTTP_RESULT=404", "Errore di connessione http : HTTP_RESULT=404",
         "Http connection error : HTTP_RESULT=404"},
        {19, "x", "Errore di marcatura temporale : x", "Timestamp error : x"},
        // Formatted with a fixed argument.
        {20, "ignored", "TabletPC SDK non installata", "TabletPC SDK not installed"},
        {24, " (v2)", "Tablet SDK non installata (v2)", "Tablet SDK not installed (v2)"},
        // Device texts formatted with the tablet name in the device-text language.
        {13, " [usb]", "Il dispositivo STU-520 non è stato rilevato. [usb]",
         "The device STU-520 was not detected. [usb]"},
        {14, "ignored", "Il dispositivo STU-520 è stato scollegato.", "The device STU-520 has been disconnected."},
        // Codes without a row, device codes and the ready-text code give the detail.
        {0, "plain", "plain", "plain"},
        {21, "gap", "gap", "gap"},
        {26, "", "", ""},
        {28, "beyond", "beyond", "beyond"},
        {109, "device", "device", "device"},
        {kReadyTextCode, "ready text", "ready text", "ready text"},
    };
    for (const CodeCase& c : cases) {
        // Each code is checked in both contexts, so a case passes only when the join rule holds in
        // both languages.
        EXPECT_EQ(GetMessageText(Italian(), c.Code, c.Detail), c.Italian) << "code " << c.Code;
        EXPECT_EQ(GetMessageText(English(), c.Code, c.Detail), c.English) << "code " << c.Code;
    }
}

// These texts take no detail: every case passes an empty one and the text comes entirely from the
// table's keys.
TEST(MessageTextsTest, DeviceCodesJoinTwoKeysWithCr) {
    const CodeCase cases[] = {
        {102, "", "Smartcard non presente nel lettore", "Smartcard not found in reader"},
        {103, "", "PIN bloccato.\rOccorre effettuare la procedura di sblocco utilizzando il PUK.",
         "PIN locked.\rIt needs to perform the unlock procedure with PUK."},
        {111, "", "PUK bloccato.\rLa smartcard non è più utilizzabile.", "PUK locked.\rSmartcard unusable."},
        {114, "",
         "L'applicazione non ha i permessi per questa operazione.\nEseguire l'applicazione come amministratore.",
         "It needs administrator rigths to perform this operation."},
        {119, "", "Certificato scaduto", "Certificate expired"},
        // Outside the device range: the operation text without a detail, or nothing.
        {1, "", "Impossibile connettersi alla smartcard:", "Smartcard connection error:"},
        {120, "", "", ""},
    };
    for (const CodeCase& c : cases) {
        EXPECT_EQ(GetDeviceMessageText(Italian(), c.Code), c.Italian) << "code " << c.Code;
        EXPECT_EQ(GetDeviceMessageText(English(), c.Code), c.English) << "code " << c.Code;
    }
}

TEST(MessageTextsTest, TextByCodeTriesOperationThenDeviceThenDetail) {
    // 109 has no operation row, so with no detail its device text is used.
    EXPECT_EQ(GetMessageTextByCode(Italian(), 109, ""), "PIN errato.");
    // A device code given with a detail yields the detail alone.
    EXPECT_EQ(GetMessageTextByCode(Italian(), 109, "from the token"), "from the token");
    // The bridge's codes have no row: their text is their detail.
    EXPECT_EQ(GetMessageTextByCode(Italian(), 29, "Timeout"), "Timeout");
    // An operation code goes through GetMessageText, so its detail is joined exactly as for code
    // 18 in the operation cases.
    EXPECT_EQ(GetMessageTextByCode(English(), 18, "HTTP_RESULT=500"), "Http connection error : HTTP_RESULT=500");
    // A code with no row in either table and no detail yields an empty text.
    EXPECT_EQ(GetMessageTextByCode(Italian(), 50, ""), "");
}

TEST(MessageTextsTest, TabletTextsFollowTheDeviceTextLanguage) {
    // The translation language and the device-text language are independent choices of the session.
    const MessageTextContext germanDevice{ltItalian, 2, "Surface"};
    // Device-text language 2 gives the German device text, while code 20 still follows the Italian
    // translation.
    EXPECT_EQ(GetMessageText(germanDevice, 14, ""), "Die Vorrichtung Surface wurde getrennt.");
    EXPECT_EQ(GetMessageText(germanDevice, 20, ""), "TabletPC SDK non installata");
    // A tablet without a name leaves its place empty rather than failing.
    EXPECT_EQ(GetMessageText(MessageTextContext{}, 14, ""), "Il dispositivo  è stato scollegato.");
}

TEST(MessageTextsTest, EveryKeyOfTheCodeTableIsInTheDataModule) {
    // Rows with a DeviceTextIndex point into the device text table and only need an in-range
    // index. Every other row needs its key, and any second key, in the data module. Its kind must
    // be Device exactly when it joins no detail.
    for (const MessageCodeRow& row : MessageCodeRows()) {
        if (row.DeviceTextIndex >= 0) {
            EXPECT_LT(row.DeviceTextIndex, kDeviceTextCount) << "code " << row.Code;
            continue;
        }
        EXPECT_NE(FindTranslation(kDataModuleTable, row.Key), nullptr) << "code " << row.Code << " " << row.Key;
        if (!row.SecondKey.empty()) {
            EXPECT_NE(FindTranslation(kDataModuleTable, row.SecondKey), nullptr) << "code " << row.Code;
        }
        EXPECT_EQ(MessageCodeKindOf(row.Code),
                  row.Join == DetailJoin::NoDetail ? MessageCodeKind::Device : MessageCodeKind::Operation)
            << "code " << row.Code;
    }
    // Codes missing from the table, and the ready-text code, report Unknown.
    EXPECT_EQ(MessageCodeKindOf(21), MessageCodeKind::Unknown);
    EXPECT_EQ(MessageCodeKindOf(kReadyTextCode), MessageCodeKind::Unknown);
}

TEST(MessageTextsTest, DeviceTextsInSixLanguages) {
    struct Case {
        int Index;
        std::string_view Texts[6]; // in the device-text order: it, en, de, fr, es, pt
    };
    const Case cases[] = {
        {1, {"Annulla", "Cancel", "Abbrechen", "Annuler", "Cancelar", "Cancelar"}},
        {13, {"Informazioni", "Information", "Information", "Informations", "Información", "Informações"}},
        {14, {"Attenzione", "Attention", "Achtung", "Attention", "Atención", "Atenção"}},
        {17,
         {"Si desidera annullare il processo di firma?", "Do you want to cancel the signing precess?",
          "Sie wollen die Unterzeichnung abzubrechen?", "Vous souhaitez annuler le processus de signature",
          "Usted desea cancelar al proceso de firma?", "Você deseja cancelar o processo de assinatura?"}},
        {20,
         {"Premere più volte con la penna", "Press several times with the pen", "Drücken Sie mehrmals mit dem Stift",
          "Appuyez plusieurs fois avec le stylo", "Pulse varias veces con el lápiz",
          "Pressionar várias vezes com a caneta"}},
    };
    for (const Case& c : cases) {
        for (int language = 0; language < 6; ++language) {
            EXPECT_EQ(GetDeviceText(c.Index, language), c.Texts[language])
                << "index " << c.Index << " language " << language;
        }
    }
}

TEST(MessageTextsTest, DeviceTextLanguageAndIndexLimits) {
    // Any language outside 0 to 5 falls back to language 0, so index 14 gives the Italian text.
    for (int language : {-1, 6, 7, 255}) {
        EXPECT_EQ(GetDeviceText(14, language), "Attenzione") << "language " << language;
    }
    // Only index 6 in German has a short form.
    EXPECT_EQ(GetDeviceText(6, 2, {}, false), "Unterschrift");
    EXPECT_EQ(GetDeviceText(6, 2, {}, true), "Untersch.");
    // GetDeviceTextShort uses the short form when one exists and otherwise the full text, as
    // English index 6 shows.
    EXPECT_EQ(GetDeviceTextShort(6, 2), "Untersch.");
    EXPECT_EQ(GetDeviceTextShort(6, 1), "Sign");
    // An index outside the table gives nullopt from GetDeviceText but an empty string from
    // GetDeviceTextShort.
    EXPECT_EQ(GetDeviceText(21, 0), std::nullopt);
    EXPECT_EQ(GetDeviceText(-1, 0), std::nullopt);
    EXPECT_EQ(GetDeviceTextShort(21, 0), "");
}

TEST(MessageTextsTest, DeviceTextsAreFormattedSafely) {
    // Index 9 in language 3 inserts the argument and keeps the CR before the closing question.
    EXPECT_EQ(GetDeviceText(9, 3, {"STU-430"}), "L'appareil STU-430 n'a pas été détecté.\rRéessayer?");
    // A missing argument leaves an empty text in its place instead of failing.
    EXPECT_EQ(GetDeviceText(8, 0), "Il dispositivo  non è stato rilevato.");
    // An argument is inserted as it stands: its own "%s" or "%d" is never read as a format.
    EXPECT_EQ(GetDeviceText(8, 1, {"%s%d%n", "extra"}), "The device %s%d%n was not detected.");
    // Each %s takes the next argument and missing ones become empty; a % before a space is kept,
    // and unused arguments are dropped.
    EXPECT_EQ(SubstituteArguments("%s and %s", {"one"}), "one and ");
    EXPECT_EQ(SubstituteArguments("100% sure %s", {"yes"}), "100% sure yes");
    EXPECT_EQ(SubstituteArguments("no argument", {"unused"}), "no argument");
}

// A PIN value and its PUK variant map to separate codes only where the table has both. An unmapped
// value gives kReadyTextCode, and its text is the caller's name with the value in decimal in
// parentheses.
TEST(MessageTextsTest, Pkcs11FailuresMapToDeviceCodes) {
    struct Case {
        unsigned long ReturnValue;
        bool Puk;
        int Code;
        std::string_view Italian;
    };
    const Case cases[] = {
        {160, false, 109, "PIN errato."},
        {160, true, 110, "PUK errato."},
        {162, false, 105, "Lunghezza del PIN non valida."},
        {162, true, 105, "Lunghezza del PIN non valida."},
        {163, false, 104, "PIN Scaduto."},
        {163, true, 104, "PIN Scaduto."},
        {164, false, 103, "PIN bloccato.\rOccorre effettuare la procedura di sblocco utilizzando il PUK."},
        {164, true, 111, "PUK bloccato.\rLa smartcard non è più utilizzabile."},
        {161, false, kReadyTextCode, "CKR_PIN_INVALID (161)"},
        {0x80000000UL, true, kReadyTextCode, "CKR_PIN_INVALID (2147483648)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pkcs11ErrorMessageCode(c.ReturnValue, c.Puk), c.Code) << c.ReturnValue << " puk " << c.Puk;
        EXPECT_EQ(Pkcs11ErrorText(Italian(), "CKR_PIN_INVALID", c.ReturnValue, c.Puk), c.Italian)
            << c.ReturnValue << " puk " << c.Puk;
    }
    // For a mapped value the caller's name is not used; 160 with the PUK flag gives the English
    // PUK text.
    EXPECT_EQ(Pkcs11ErrorText(English(), "ignored", 160, true), "PUK invalid.");
}

} // namespace
} // namespace qo
