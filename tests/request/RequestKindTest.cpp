/*
 * Checks how a request is sorted by its method and its Content-Type. classifyRequest sets three
 * flags that do not exclude each other: multipart and form come from the field value, bodyMethod
 * from the method. carriesFormBody then takes the request together with that result, and also says
 * yes to a request without header fields. The tests build their requests from a method and a list
 * of fields.
 */
#include "request/RequestKind.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tqoauth::detail {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Fields are set in list order, and a name that matches an earlier one without regard to case
// would replace it, so a list should name a field once.
URLRequest requestWith(std::string method, const Fields& fields) {
    URLRequest request;
    request.setMethod(std::move(method));
    for (const auto& [name, value] : fields) request.setHeaderField(name, value);
    return request;
}

// The form flag needs the whole media type: the part before the semicolon, without the spaces and
// tabs around it, compared without regard to case. The multipart flag is looser and is set by the
// word anywhere in the value, so a form with "boundary=multipart" sets both.
TEST(ClassifyRequest, ReadsTheMediaTypeOfTheContentType) {
    struct Case {
        const char* name;
        Fields fields;
        bool multipart;
        bool form;
    };
    // clang-format off
    const Case kCases[] = {
        {"no header fields", {}, false, false},
        {"other fields only", {{"Accept", "application/x-www-form-urlencoded"}}, false, false},
        {"empty content type", {{"Content-Type", ""}}, false, false},
        {"form", {{"Content-Type", "application/x-www-form-urlencoded"}}, false, true},
        {"form in mixed case", {{"Content-Type", "Application/X-WWW-Form-URLEncoded"}},
         false, true},
        {"field name in lower case", {{"content-type", "application/x-www-form-urlencoded"}},
         false, true},
        {"form with a charset",
         {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}}, false, true},
        {"form with an empty parameter list",
         {{"Content-Type", "application/x-www-form-urlencoded;"}}, false, true},
        {"form between spaces and tabs",
         {{"Content-Type", " \tapplication/x-www-form-urlencoded\t ;charset=utf-8"}}, false, true},
        {"form with trailing spaces and no parameter",
         {{"Content-Type", "application/x-www-form-urlencoded  "}}, false, true},
        {"a longer media type", {{"Content-Type", "application/x-www-form-urlencoded-v2"}},
         false, false},
        {"one letter short", {{"Content-Type", "application/x-www-form-urlencode"}}, false, false},
        {"a prefix before it", {{"Content-Type", "xapplication/x-www-form-urlencoded"}},
         false, false},
        {"a form name only as a parameter",
         {{"Content-Type", "text/plain; type=application/x-www-form-urlencoded"}}, false, false},
        {"a line break is no space", {{"Content-Type", "application/x-www-form-urlencoded\n"}},
         false, false},
        {"multipart form data with a boundary",
         {{"Content-Type", "multipart/form-data; boundary=----7MA4YWxkTrZu0gW"}}, true, false},
        {"multipart in upper case", {{"Content-Type", "MULTIPART/MIXED"}}, true, false},
        {"multipart anywhere in the value", {{"Content-Type", "application/json; x=Multipart"}},
         true, false},
        {"a form whose parameter says multipart",
         {{"Content-Type", "application/x-www-form-urlencoded; boundary=multipart"}}, true, true},
        {"JSON", {{"Accept", "*/*"}, {"Content-Type", "application/json"}}, false, false},
    };
    // clang-format on
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The method is POST in all rows, so bodyMethod must hold whatever the content type says.
        const RequestKind kind = classifyRequest(requestWith("POST", c.fields));
        EXPECT_EQ(kind.multipart, c.multipart);
        EXPECT_EQ(kind.form, c.form);
        EXPECT_TRUE(kind.bodyMethod);
    }
}

// The method is compared as a whole: "POSTS" and "POS" are no POST, and neither is "post". An
// empty or unknown method counts as one without a body.
TEST(ClassifyRequest, TellsBodyMethodsCaseSensitively) {
    struct Case {
        const char* method;
        bool bodyMethod;
    };
    const Case kCases[] = {
        {"POST", true},   {"PUT", true},     {"PATCH", true},     {"PROPFIND", true},
        {"REPORT", true}, {"OPTIONS", true}, {"PROPPATCH", true}, {"GET", false},
        {"HEAD", false},  {"DELETE", false}, {"post", false},     {"Put", false},
        {"POSTS", false}, {"POS", false},    {"", false},         {"FOO", false},
    };
    // The same form type goes with each method, which shows that the method does not influence the
    // form flag: it is set for GET too.
    const Fields form = {{"Content-Type", "application/x-www-form-urlencoded"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.method);
        const RequestKind kind = classifyRequest(requestWith(c.method, form));
        EXPECT_EQ(kind.bodyMethod, c.bodyMethod);
        EXPECT_TRUE(kind.form);
        EXPECT_FALSE(kind.multipart);
    }
}

// A single Accept field is enough to turn the answer to no, because the exception is for a request
// with no fields at all, not for one that merely lacks a Content-Type.
TEST(CarriesFormBody, AFormContentTypeOrNoHeaderFields) {
    struct Case {
        const char* name;
        Fields fields;
        bool formBody;
    };
    const Case kCases[] = {
        {"no header fields", {}, true},
        {"a form", {{"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"}}, true},
        {"a field but no content type", {{"Accept", "*/*"}}, false},
        {"JSON", {{"Content-Type", "application/json"}}, false},
        {"multipart form data", {{"Content-Type", "multipart/form-data; boundary=b"}}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const URLRequest request = requestWith("POST", c.fields);
        // The form flag is false for the row without fields, yet the answer is true, so the result
        // cannot come from the kind alone: the request is needed as well.
        EXPECT_EQ(carriesFormBody(request, classifyRequest(request)), c.formBody);
    }
}

}  // namespace
}  // namespace tqoauth::detail
