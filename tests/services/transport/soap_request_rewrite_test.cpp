/*
 * Tests RewriteSoapRequest, which edits a serialized request in place. When the named operation's
 * opening tag carries a default namespace declaration, that namespace moves to an "m" prefix and
 * the matching closing tag is renamed. Separately, blank-preceded empty declarations such as
 * xmlns="" are removed throughout the request. The cases pin how narrowly both matches work.
 */
#include "services/transport/soap_request_rewrite.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(SoapRequestRewrite, RewritesOperationElementOnly) {
    struct Case {
        const char* name;
        std::string_view method;
        std::string_view request;
        std::string_view rewritten;
    };
    // The name is compared without regard to case but written in the request's spelling. It must
    // match the whole tag name, so signPKCS1 does not match signPKCS1WithSHA256, and pattern
    // characters count literally. The declaration must be the opening tag's last attribute. Only
    // the first opening tag and the first closing tag after it are renamed, even when that closing
    // tag belongs to a nested same-named element. An empty declaration is dropped only after a
    // single space, with the attribute name in any case; after a tab or line break it stays.
    const Case cases[] = {
        {"writer's shape", "enrollCerts",
         R"(<E:Envelope xmlns:E="env"><E:Body><enrollCerts xmlns="urn:ns"><authenticationToken xmlns="">AA==</authenticationToken><csr xmlns=""><pkcs10>x</pkcs10></csr></enrollCerts></E:Body></E:Envelope>)",
         R"(<E:Envelope xmlns:E="env"><E:Body><m:enrollCerts xmlns:m="urn:ns"><authenticationToken>AA==</authenticationToken><csr><pkcs10>x</pkcs10></csr></m:enrollCerts></E:Body></E:Envelope>)"},
        {"empty declaration in capitals", "op", R"(<op xmlns="u"><a XMLNS="">1</a><b Xmlns="">2</b></op>)",
         R"(<m:op xmlns:m="u"><a>1</a><b>2</b></m:op>)"},
        {"operation absent: only the empty declarations go", "other", R"(<op xmlns="u"><a xmlns="">1</a></op>)",
         R"(<op xmlns="u"><a>1</a></op>)"},
        {"operation twice: first opening and first closing tag", "op", R"(<op xmlns="u"><op xmlns="v"></op></op>)",
         R"(<m:op xmlns:m="u"><op xmlns="v"></m:op></op>)"},
        {"a longer name is another operation", "signPKCS1",
         R"(<signPKCS1WithSHA256 xmlns="u"><h xmlns="">1</h></signPKCS1WithSHA256>)",
         R"(<signPKCS1WithSHA256 xmlns="u"><h>1</h></signPKCS1WithSHA256>)"},
        {"the exact name beside a longer one", "signPKCS1",
         R"(<signPKCS1WithSHA256 xmlns="u"></signPKCS1WithSHA256><signPKCS1 xmlns="u"></signPKCS1>)",
         R"(<signPKCS1WithSHA256 xmlns="u"></signPKCS1WithSHA256><m:signPKCS1 xmlns:m="u"></m:signPKCS1>)"},
        {"tab and line break kept, only a blank declares nothing", "op",
         "<op\txmlns=\"u\"><a\txmlns=\"\">1</a><b\nxmlns=\"\">2</b></op>",
         "<m:op\txmlns:m=\"u\"><a\txmlns=\"\">1</a><b\nxmlns=\"\">2</b></m:op>"},
        {"whitespace run kept as found", "op", "<op \r\n xmlns=\"u\"></op>", "<m:op \r\n xmlns:m=\"u\"></m:op>"},
        {"name in another case keeps the request's spelling", "REQUESTSESSION",
         R"(<requestSession xmlns="u"></requestSession>)", R"(<m:requestSession xmlns:m="u"></m:requestSession>)"},
        {"no declaration on the operation: both tags kept", "op", R"(<op><a xmlns="">1</a></op>)",
         R"(<op><a>1</a></op>)"},
        {"attribute after the declaration: no opening match, no closing one", "op", R"(<op xmlns="u" a="1"></op>)",
         R"(<op xmlns="u" a="1"></op>)"},
        {"a closing tag before the opening one stays", "op", R"(<a><x></op></x><op xmlns="u"></op></a>)",
         R"(<a><x></op></x><m:op xmlns:m="u"></m:op></a>)"},
        {"a closing quote followed by '>' inside the URI", "op", R"(<op xmlns="u>"></op>)",
         R"(<m:op xmlns:m="u>"></m:op>)"},
        {"pattern characters in the name are literal", "o.*", R"(<op xmlns="u"></op><o.* xmlns="u"></o.*>)",
         R"(<op xmlns="u"></op><m:o.* xmlns:m="u"></m:o.*>)"},
        {"empty request", "op", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string request(c.request);
        // The request is changed in place; an empty one stays empty.
        RewriteSoapRequest(c.method, request);
        EXPECT_EQ(request, c.rewritten);
    }
}

} // namespace
} // namespace qo
