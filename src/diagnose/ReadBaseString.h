// A signature base string (RFC 5849 section 3.4.1.1) read back into its parts, for comparing two
// of them part by part.
#ifndef TQOAUTH_SRC_DIAGNOSE_READBASESTRING_H
#define TQOAUTH_SRC_DIAGNOSE_READBASESTRING_H

#include <tqoauth/URLRequest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "request/URLAccess.h"

namespace tqoauth::detail {

// One of the normalized parameters as the base string holds it once decoded: its name and value
// each still percent-encoded by the signer, and the piece "name=value" they come from.
struct WrittenParameter {
    std::string_view name;
    std::string_view value;
    std::string_view piece;
};

// The parts of one base string, decoded once: the method, the base string URI split into
// scheme, host, port and path, and the parameters in their order. The views point into this
// object, which therefore stays where it is made.
class ReadBaseString {
public:
    // Reads `text`. A text that is not three parts separated by "&", with a part not
    // percent-encoded as RFC 5849 section 3.6 writes it (only ALPHA, DIGIT, "-", ".", "_", "~"
    // kept, every other byte as "%XX" in upper case), a URI that is not scheme://host[:port]
    // and a path alone, or a parameter without "=", is no base string: fault() says why, and
    // nothing else is to be read.
    explicit ReadBaseString(std::string_view text);
    ReadBaseString(const ReadBaseString&) = delete;
    ReadBaseString& operator=(const ReadBaseString&) = delete;

    // Why the text is no base string; empty when it is one.
    [[nodiscard]] const std::string& fault() const { return _fault; }
    [[nodiscard]] const std::string& method() const { return _method; }
    // The port is std::nullopt when the URI names none, "" for a lone ":".
    [[nodiscard]] const URLAccess::AuthorityParts& uri() const { return _uri; }
    [[nodiscard]] const std::vector<WrittenParameter>& parameters() const { return _parameters; }

private:
    void readURI(std::string_view part);
    void readParameters(std::string_view part);

    std::string _fault;
    std::string _method;
    std::optional<URL> _url;
    URLAccess::AuthorityParts _uri;
    std::string _parametersText;
    std::vector<WrittenParameter> _parameters;
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_DIAGNOSE_READBASESTRING_H
