/*
 * Serves the archive fake's SOAP endpoint: the constructor hooks Handle to a loopback server, and
 * each request runs through Handle under one mutex. Handle checks the method, content type,
 * envelope, namespace qualification and SOAPAction. It then answers from the operation's script
 * queue if one is waiting, or else from its own logic for CredentialCheck, ProfilesReader and
 * DocumentWriter. The helpers below read requests with plain pugixml, resolving prefixes by hand,
 * and build answers by string concatenation with text escaped. A failed check is thrown as
 * RequestViolation, caught at the end of Handle, stored in violations_ and answered as a
 * soap:Client fault.
 */
#include "support/fake_archive_service.h"

#include "support/fake_registration_service.h"

#include <pugixml.hpp>

#include <string_view>

namespace qo::test {

namespace {

// Compared exactly with what NamespaceOf resolves for the envelope element.
constexpr std::string_view kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
// The namespace that the operation element and every element beneath it must resolve to.
constexpr std::string_view kServiceNamespace = "DossivaWeb";

// Thrown by the checks inside Handle and caught only there; Text becomes both the stored violation
// and the fault string.
struct RequestViolation {
    std::string Text;
};

// Drops everything up to the first colon: "soap:Body" gives "Body", and "Body" stays as it is.
std::string_view LocalName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace of an element as XML namespaces resolve it: its prefix's declaration on it or the nearest
// ancestor, the default namespace for no prefix.
std::string NamespaceOf(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    const std::string attribute =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    // Walks outward from the element itself and stops at the document node, so an undeclared
    // prefix resolves to the empty string, which matches neither namespace constant.
    for (pugi::xml_node at = node; at && at.type() == pugi::node_element; at = at.parent()) {
        if (const pugi::xml_attribute declaration = at.attribute(attribute.c_str())) {
            return declaration.value();
        }
    }
    return {};
}

// Keeps only element children, so text, comments and indentation between elements never count as
// members or operations.
std::vector<pugi::xml_node> Elements(const pugi::xml_node& parent) {
    std::vector<pugi::xml_node> elements;
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element) {
            elements.push_back(child);
        }
    }
    return elements;
}

// Returns the first element child whose local name matches, ignoring its prefix, or a null node
// when none does; pugixml calls on a null node give empty results, which the callers rely on.
pugi::xml_node Child(const pugi::xml_node& parent, std::string_view localName) {
    for (const pugi::xml_node& child : Elements(parent)) {
        if (LocalName(child) == localName) {
            return child;
        }
    }
    return {};
}

// Every element below the operation must be qualified in the service's namespace.
void CheckQualified(const pugi::xml_node& element) {
    for (const pugi::xml_node& child : Elements(element)) {
        if (NamespaceOf(child) != kServiceNamespace) {
            throw RequestViolation{"the element " + std::string(LocalName(child)) + " is in the namespace \"" +
                                   NamespaceOf(child) + "\""};
        }
        // Recurses depth-first, so the first unqualified element in document order is the one
        // reported.
        CheckQualified(child);
    }
}

// Escapes only &, < and >, which is enough for element text; every caller puts the result between
// tags, never into an attribute.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Declares xsi and xsd on the envelope so that bodies such as ProfilesXml's xsi:nil can use those
// prefixes.
std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
           "<soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
}

// The response lives in the default namespace: for CredentialCheck this gives
// <CredentialCheckResponse xmlns="DossivaWeb">…</CredentialCheckResponse>.
std::string ResponseBody(const std::string& operation, const std::string& result) {
    return "<" + operation + "Response xmlns=\"DossivaWeb\">" + result + "</" + operation + "Response>";
}

// Every answer of this fake goes out with this content type, faults included.
ScriptedAnswer Xml(int status, std::string body) {
    return ScriptedAnswer(status, std::move(body), {{"Content-Type", "text/xml; charset=utf-8"}});
}

// Rows are numbered from 1 and the number ends both RowID and RowGC, so each profile's RowGC
// differs; only Codice, Descrizione and DocumentType vary and are escaped, the rest is fixed.
std::string ProfilesXml(const std::vector<FakeArchiveProfile>& profiles) {
    std::string xml;
    int row = 0;
    for (const FakeArchiveProfile& profile : profiles) {
        ++row;
        xml += "<DVRowProfileData><RowID>" + std::to_string(row) +
               "</RowID><RowGC>6f9619ff-8b86-d011-b42d-00c04fc964f" + std::to_string(row) + "</RowGC><Codice>" +
               Escaped(profile.Codice) + "</Codice><Descrizione>" + Escaped(profile.Descrizione) +
               "</Descrizione><EMailInoltro>0</EMailInoltro><DocumentType>" + Escaped(profile.DocumentType) +
               "</DocumentType><lnkIDDepartment>3</lnkIDDepartment><lnkIDClassification>0</lnkIDClassification>"
               "<lnkIDDossier>0</lnkIDDossier><lnkIDStateDocument>0</lnkIDStateDocument>"
               "<lnkIDContactSender>0</lnkIDContactSender><lnkIDContactReceiver>0</lnkIDContactReceiver>"
               "<Note xsi:nil=\"true\" /><CodiceBCode>0</CodiceBCode><CodiceBCodeEAN13>8001234567890</CodiceBCodeEAN13>"
               "<lnkIDMailTemplate>0</lnkIDMailTemplate><lnkIDMailAccount>0</lnkIDMailAccount>"
               "<lnkIDContactReference>0</lnkIDContactReference><lnkIDDocumentType01>0</lnkIDDocumentType01>"
               "<lnkIDContactGroup>0</lnkIDContactGroup><lnkIDLocation>0</lnkIDLocation>"
               "<lnkIDContactCounterPart>0</lnkIDContactCounterPart></DVRowProfileData>";
    }
    return xml;
}

// Appends each item's element name to itemNames, which the caller shares between both arrays, and
// returns "CodiceFiscale|Denominazione" per item; a missing child leaves its side empty, as in
// "|X".
std::vector<std::string> Contacts(const pugi::xml_node& array, std::vector<std::string>& itemNames) {
    std::vector<std::string> contacts;
    for (const pugi::xml_node& item : Elements(array)) {
        itemNames.emplace_back(LocalName(item));
        contacts.push_back(std::string(Child(item, "CodiceFiscale").text().get()) + "|" +
                           Child(item, "Denominazione").text().get());
    }
    return contacts;
}

// Records every member name in order; the two contact arrays go to Subjects and Operators and any
// other member's text to Texts, so a repeated member keeps only its last text.
FakeArchivedDocument ReadDocument(const pugi::xml_node& document) {
    FakeArchivedDocument read;
    for (const pugi::xml_node& member : Elements(document)) {
        const std::string name(LocalName(member));
        read.Members.push_back(name);
        if (name == "AnagrafeRiferimento") {
            read.Subjects = Contacts(member, read.ItemNames);
        } else if (name == "AnagrafeControParte") {
            read.Operators = Contacts(member, read.ItemNames);
        } else {
            read.Texts[name] = member.text().get();
        }
    }
    // The image goes through the registration fake's strict decoder, so line breaks or other
    // whitespace inside the Base64 text make the request a violation.
    if (read.Texts.contains("DocumentoImage")) {
        std::optional<std::string> bytes = FakeRegistrationService::DecodeBase64(read.Texts["DocumentoImage"]);
        if (!bytes) {
            throw RequestViolation{"DocumentoImage is not Base64 on one line"};
        }
        read.Bytes = std::move(*bytes);
    }
    return read;
}

} // namespace

FakeArchiveService::FakeArchiveService(FakeArchiveOptions options)
    : options_(std::move(options)), server_(std::make_unique<LoopbackServer>()) {
    // The callback captures this, so Handle may run as soon as the server is set up here.
    server_->AnswerWith([this](const RecordedRequest& request) { return Handle(request); });
}

FakeArchiveService::~FakeArchiveService() {
    // Stops the server first, so no request can reach Handle while the other members are being
    // destroyed.
    server_.reset();
}

std::string FakeArchiveService::Url() const {
    return server_->Url("/DossivaWeb/DVWebService.asmx");
}

// Answers queue per operation in FIFO order; Handle pops one per call that passed every check,
// before any credential check is made.
void FakeArchiveService::Script(const std::string& operation, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    scripts_[operation].push_back(std::move(answer));
}

// A soap:Server fault, unlike the soap:Client faults Handle gives for violations.
ScriptedAnswer FakeArchiveService::FaultAnswer(const std::string& text) {
    return Xml(500, Envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>" + Escaped(text) +
                             "</faultstring><detail /></soap:Fault>"));
}

ScriptedAnswer FakeArchiveService::ResultAnswer(const std::string& operation, const std::string& code,
                                                const std::string& message) {
    return Xml(200, Envelope(ResponseBody(operation, "<" + operation + "Result><ResultCode>" + Escaped(code) +
                                                         "</ResultCode><ResultMessage>" + Escaped(message) +
                                                         "</ResultMessage></" + operation + "Result>")));
}

std::vector<std::string> FakeArchiveService::Operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

std::vector<RecordedRequest> FakeArchiveService::Requests() const {
    return server_->Requests();
}

std::vector<FakeArchivedDocument> FakeArchiveService::Documents() const {
    std::lock_guard lock(mutex_);
    return documents_;
}

std::vector<std::string> FakeArchiveService::Violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}

// The lock covers the whole request, so scripts, operations and documents change in arrival order
// and the accessors never see a half-handled call.
ScriptedAnswer FakeArchiveService::Handle(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    try {
        if (request.Method != "POST") {
            throw RequestViolation{"method " + request.Method};
        }
        // Only the prefix is checked, so both "text/xml; charset=utf-8" and plain "text/xml" pass.
        if (!request.Header("Content-Type").value_or("").starts_with("text/xml")) {
            throw RequestViolation{"content type " + request.Header("Content-Type").value_or("(none)")};
        }
        pugi::xml_document xml;
        if (!xml.load_buffer(request.Body.data(), request.Body.size())) {
            throw RequestViolation{"the request is no XML"};
        }
        const pugi::xml_node envelope = xml.document_element();
        const pugi::xml_node body = Child(envelope, "Body");
        // The envelope must be named Envelope in the SOAP 1.1 namespace, whatever its prefix, and
        // must have a Body child.
        if (LocalName(envelope) != "Envelope" || NamespaceOf(envelope) != kSoapEnvelopeNamespace || !body) {
            throw RequestViolation{"the request is no SOAP 1.1 envelope"};
        }
        const std::vector<pugi::xml_node> bodyElements = Elements(body);
        // Body must hold exactly one element, and that element must resolve to the service
        // namespace.
        if (bodyElements.size() != 1 || NamespaceOf(bodyElements.front()) != kServiceNamespace) {
            throw RequestViolation{"the body holds no operation of the service"};
        }
        const pugi::xml_node call = bodyElements.front();
        const std::string operation(LocalName(call));
        // Recorded before the SOAPAction and qualification checks, so Operations() also lists a
        // call that then fails them.
        operations_.push_back(operation);
        const std::string action = request.Header("SOAPAction").value_or("(none)");
        // The header must include the quotes: for ProfilesReader the value is
        // "DossivaWeb/ProfilesReader" in double quotes.
        if (action != "\"DossivaWeb/" + operation + "\"") {
            throw RequestViolation{operation + ": SOAPAction " + action};
        }
        CheckQualified(call);

        // Reached only by requests that passed every check, so a malformed call never uses up a
        // scripted answer; operator[] creates an empty queue for an operation that was never
        // scripted.
        std::deque<ScriptedAnswer>& script = scripts_[operation];
        if (!script.empty()) {
            ScriptedAnswer answer = std::move(script.front());
            script.pop_front();
            return answer;
        }

        const pugi::xml_node credential = Child(call, "Credential");
        // Credential or its children may be missing; their text is then empty, which matches only
        // an empty configured login.
        const bool loggedIn = Child(credential, "UserName").text().get() == options_.UserName &&
                              Child(credential, "UserPassword").text().get() == options_.Password;
        if (operation == "CredentialCheck") {
            return loggedIn ? ResultAnswer(operation, "Succesful", "")
                            : ResultAnswer(operation, "UserCheckLoginError", "Credenziali non valide");
        }
        // A wrong login still gets a 200 response, only with an empty result.
        if (operation == "ProfilesReader") {
            return Xml(200, Envelope(ResponseBody(operation, "<ProfilesReaderResult>" +
                                                                 (loggedIn ? ProfilesXml(options_.Profiles) : "") +
                                                                 "</ProfilesReaderResult>")));
        }
        if (operation == "DocumentWriter") {
            if (!loggedIn) {
                return ResultAnswer(operation, "UserCheckLoginError", "Credenziali non valide");
            }
            // Reading may throw a violation; an empty name or image is reported as a result code
            // instead, and only a document passing both checks is stored.
            FakeArchivedDocument document = ReadDocument(Child(call, "Document"));
            if (document.Texts["DocumentoNome"].empty()) {
                return ResultAnswer(operation, "DocumentNameIsEmpty", "Nome mancante");
            }
            if (document.Bytes.empty()) {
                return ResultAnswer(operation, "DocumentImageIsEmpty", "Documento vuoto");
            }
            documents_.push_back(std::move(document));
            return ResultAnswer(operation, "Succesful", "Documento archiviato");
        }
        throw RequestViolation{"unknown operation " + operation};
    } catch (const RequestViolation& violation) {
        // The violation is kept even though the answer is a fault, so a test can assert on it
        // after the client has handled the error.
        violations_.push_back(violation.Text);
        return Xml(500, Envelope("<soap:Fault><faultcode>soap:Client</faultcode><faultstring>" +
                                 Escaped(violation.Text) + "</faultstring><detail /></soap:Fault>"));
    }
}

} // namespace qo::test
