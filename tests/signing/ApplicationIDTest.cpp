/*
 * Checks where applyApplicationID puts the application_id parameter, in the URL's query or at the
 * end of a form body, and how it escapes the identifier. A table varies the method, content type,
 * body and multipart flag; a loop builds each request, passes it through a signer made without a
 * credential, and compares the result with the row. The request passed in is held against an
 * earlier copy, since it must stay as it was. A second test covers absent inputs.
 */
#include <tqoauth/tqoauth.h>

#include <gtest/gtest.h>

namespace tqoauth {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The body takes the parameter only in rows with the method POST, PUT or PATCH, a false multipart
// flag, and either the form content type or no header fields at all. In the query the separator
// depends on what is there: /p gets ?application_id=abc, /p?a=1 gets &application_id=abc, and /p?
// gets no second separator.
TEST(ApplyApplicationID, PlacesTheParameterByMethodAndBody) {
    struct Case {
        const char* name;
        std::string method;
        const char* url;
        Fields fields;
        Data body;
        // An argument of its own, not worked out from the fields: true beside a form content type
        // still moves the parameter to the URL.
        bool multipart;
        std::string applicationID;
        Text expectedURL;
        Data expectedBody;
    };
    const Fields form = {{"Content-Type", "application/x-www-form-urlencoded"}};
    const Fields json = {{"Content-Type", "application/json"}};
    const Fields multipart = {{"Content-Type", "multipart/form-data; boundary=b"}};
    const std::nullopt_t none = std::nullopt;
    // clang-format off
    const Case kCases[] = {
        // name, method, URL, fields, body, multipart, identifier: expected URL, expected body
        {"GET without query",
         "GET", "http://ex.com/p", {}, none, false, "abc",
         "http://ex.com/p?application_id=abc", none},
        {"GET with query",
         "GET", "http://ex.com/p?a=1", {}, none, false, "abc",
         "http://ex.com/p?a=1&application_id=abc", none},
        {"GET with a lone ?",
         "GET", "http://ex.com/p?", {}, none, false, "abc",
         "http://ex.com/p?application_id=abc", none},
        {"GET with fragment: before the #",
         "GET", "http://ex.com/p#f?x", {}, none, false, "abc",
         "http://ex.com/p?application_id=abc#f?x", none},
        {"GET with query and fragment",
         "GET", "http://ex.com/p?a=1#f", {}, none, false, "abc",
         "http://ex.com/p?a=1&application_id=abc#f", none},
        {"DELETE like GET",
         "DELETE", "http://ex.com/p", {}, none, false, "abc",
         "http://ex.com/p?application_id=abc", none},
        {"HEAD like GET",
         "HEAD", "http://ex.com/p", {}, none, false, "abc",
         "http://ex.com/p?application_id=abc", none},
        {"lower-case post like GET",
         "post", "http://ex.com/p", form, "a=1", false, "abc",
         "http://ex.com/p?application_id=abc", "a=1"},
        {"multipart POST: URL, body kept",
         "POST", "http://ex.com/p", multipart, "--b--", true, "abc",
         "http://ex.com/p?application_id=abc", "--b--"},
        {"POST form body",
         "POST", "http://ex.com/p", form, "a=1", false, "abc",
         "http://ex.com/p", "a=1&application_id=abc"},
        {"the multipart flag on a form request sends it to the URL",
         "POST", "http://ex.com/p", form, "a=1", true, "abc",
         "http://ex.com/p?application_id=abc", "a=1"},
        {"PATCH form body",
         "PATCH", "http://ex.com/p", form, "a=1", false, "abc",
         "http://ex.com/p", "a=1&application_id=abc"},
        {"POST without body or fields",
         "POST", "http://ex.com/p", {}, none, false, "abc",
         "http://ex.com/p", "application_id=abc"},
        {"PUT with empty form body",
         "PUT", "http://ex.com/p", form, "", false, "abc",
         "http://ex.com/p", "application_id=abc"},
        {"POST JSON: URL, body not corrupted",
         "POST", "http://ex.com/p", json, "{\"a\":1}", false, "abc",
         "http://ex.com/p?application_id=abc", "{\"a\":1}"},
        {"POST form body that is not UTF-8",
         "POST", "http://ex.com/p", form, "\xff=1", false, "abc",
         "http://ex.com/p", "\xff=1&application_id=abc"},
        {"empty identifier in URL",
         "GET", "http://ex.com/p?a=1", {}, none, false, "",
         "http://ex.com/p?a=1&application_id=", none},
        {"empty identifier in body",
         "POST", "http://ex.com/p", form, "a=1", false, "",
         "http://ex.com/p", "a=1&application_id="},
        {"space, controls and non-ASCII escaped; & and = kept",
         "GET", "http://ex.com/p", {}, none, false, "a b&c=d/\xC3\xA9\t",
         "http://ex.com/p?application_id=a%20b&c=d/%C3%A9%09", none},
        {"every RFC 2396 excluded character escaped",
         "POST", "http://ex.com/p", {}, none, false, "\"#%<>{}|\\^[]`\x7f",
         "http://ex.com/p", "application_id=%22%23%25%3C%3E%7B%7D%7C%5C%5E%5B%5D%60%7F"},
        {"marks and reserved characters kept",
         "POST", "http://ex.com/p", {}, none, false, "-_.!~*'();/?:@&=+$,",
         "http://ex.com/p", "application_id=-_.!~*'();/?:@&=+$,"},
    };
    // clang-format on
    const TQURLRequestSigner signer(nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        URLRequest request(URL::parse(c.url));
        request.setMethod(c.method);
        for (const auto& [name, value] : c.fields) request.setHeaderField(name, value);
        request.setBody(c.body);
        const URLRequest before = request;

        const auto result = signer.applyApplicationID(c.applicationID, request, c.multipart);
        // ASSERT leaves the whole test, so an absent result or URL is never dereferenced below,
        // but the remaining rows do not run either.
        ASSERT_NE(result, std::nullopt);
        ASSERT_NE(result->url(), std::nullopt);
        EXPECT_EQ(result->url()->absoluteText(), c.expectedURL);
        EXPECT_EQ(result->body(), c.expectedBody);
        // The whole list is compared, so an added field fails too: the POST without fields gains a
        // body but no Content-Type.
        EXPECT_EQ(result->headerFields(), c.fields);
        EXPECT_EQ(request, before);
    }
}

TEST(ApplyApplicationID, AbsentInputs) {
    const TQURLRequestSigner signer(nullptr);
    EXPECT_EQ(signer.applyApplicationID("id", std::nullopt, false), std::nullopt);

    const URLRequest noURL;
    // A default request has the method GET, so the identifier would belong in the query; without a
    // URL to hold it, the request comes back unchanged rather than absent.
    EXPECT_EQ(signer.applyApplicationID("id", noURL, false), noURL);

    const URLRequest request(URL::parse("http://ex.com/"));
    // An absent identifier adds nothing, while the empty one in the table above still adds
    // application_id= with no value.
    EXPECT_EQ(signer.applyApplicationID(std::nullopt, request, false), request);
}

}  // namespace
}  // namespace tqoauth
