#pragma once

// A stand-in for the document-archive service on the loopback fixture. It answers with literal XML written the
// way a .NET web service answers (a "soap:" envelope, "<operation>Response" in the default namespace
// "DossivaWeb", "<operation>Result", array items named after their type), and reads requests with its own
// small pugixml code: it shares no writer, reader or type with the client. Every request is checked (POST,
// content type, the quoted SOAPAction "DossivaWeb/<operation>", the operation and its parameters qualified in
// "DossivaWeb"); what fails a check is answered with a client fault and kept in Violations().

#include "support/loopback_server.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qo::test {

struct FakeArchiveProfile {
    std::string Codice;
    std::string Descrizione;
    std::string DocumentType = "In"; // as sent, so a name the client does not know can be sent too
};

struct FakeArchiveOptions {
    // The one login that the service accepts.
    std::string UserName = "C01.S2";
    std::string Password = "pa$$ <w0rd>";
    std::vector<FakeArchiveProfile> Profiles{{"CAF.730.OrdSng", "Modello 730 ordinario"},
                                             {"CAF.730.IntCng", "Modello 730 integrativo congiunto"},
                                             {"Doc.InfVa", "Informativa", "Internal"}};
};

// A document as the fake read it from a DocumentWriter request.
struct FakeArchivedDocument {
    // The member elements present, in the order sent.
    std::vector<std::string> Members;
    std::map<std::string, std::string> Texts; // every text member by name (Base64 as sent)
    std::string Bytes;                        // DocumentoImage decoded
    // Each contact of the two arrays as "CodiceFiscale|Denominazione".
    std::vector<std::string> Subjects;
    std::vector<std::string> Operators;
    // The item element names met inside the two arrays.
    std::vector<std::string> ItemNames;
};

class FakeArchiveService {
public:
    explicit FakeArchiveService(FakeArchiveOptions options = {});
    ~FakeArchiveService();
    FakeArchiveService(const FakeArchiveService&) = delete;
    FakeArchiveService& operator=(const FakeArchiveService&) = delete;

    // The service's address (plain HTTP on 127.0.0.1).
    std::string Url() const;

    // Queues an answer for the next call of the operation, given instead of the fake's own.
    void Script(const std::string& operation, ScriptedAnswer answer);
    // A SOAP 1.1 fault (status 500), as the service answers an exception of its own.
    static ScriptedAnswer FaultAnswer(const std::string& text);
    // A result of the operation with that code and message.
    static ScriptedAnswer ResultAnswer(const std::string& operation, const std::string& code,
                                       const std::string& message);

    // The operations called, in order, and the documents archived.
    std::vector<std::string> Operations() const;
    std::vector<RecordedRequest> Requests() const;
    std::vector<FakeArchivedDocument> Documents() const;
    std::vector<std::string> Violations() const;

private:
    ScriptedAnswer Handle(const RecordedRequest& request);

    FakeArchiveOptions options_;
    mutable std::mutex mutex_;
    std::map<std::string, std::deque<ScriptedAnswer>> scripts_;
    std::vector<std::string> operations_;
    std::vector<FakeArchivedDocument> documents_;
    std::vector<std::string> violations_;
    std::unique_ptr<LoopbackServer> server_;
};

} // namespace qo::test
