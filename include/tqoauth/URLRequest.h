/// @file
/// The HTTP request and URL values that the signer reads and returns.
#ifndef TQOAUTH_URLREQUEST_H
#define TQOAUTH_URLREQUEST_H

#include <tqoauth/Types.h>
#include <tqoauth/export.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tqoauth {

namespace detail {
struct URLAccess;
}

/// An immutable, parsed URI reference (RFC 3986). It keeps the text exactly as given; every
/// accessor returns a piece of that text as written, without decoding percent-escapes.
class TQOAUTH_API URL {
public:
    /// Parses `text` as an RFC 3986 URI reference (an absolute URI or a relative reference).
    /// The whole text counts, NUL bytes included. Returns std::nullopt for an absent text or
    /// one that is not a URI reference (a space, an unbalanced "[", a bad "%" escape, ...).
    /// Example: URL::parse("https://api.example.com/1/items?id=7")
    [[nodiscard]] static std::optional<URL> parse(TextView text);

    /// The whole text as given, scheme through fragment.
    [[nodiscard]] const std::string& absoluteText() const { return _text; }

    /// The text after the "?" that begins the query, up to a "#" or the end, as written.
    /// "" for a URL whose query is a lone "?"; std::nullopt when there is no query (a "?" in
    /// the fragment belongs to the fragment).
    [[nodiscard]] Text query() const;

    /// The text after the "#" that begins the fragment, as written; std::nullopt without one.
    [[nodiscard]] Text fragment() const;

    /// The user information before its first ":", as written; std::nullopt without user
    /// information.
    [[nodiscard]] Text user() const;
    /// The user information after its first ":", as written; std::nullopt when there is no
    /// user information or no ":" in it.
    [[nodiscard]] Text password() const;

    /// The same URL with the user information and its "@" cut out of the text; nothing else
    /// changes (scheme and host keep their case, ports and paths stay as written). A URL
    /// without user information comes back unchanged.
    [[nodiscard]] std::optional<URL> withoutUserInfo() const;

    /// URLs are equal when their texts are, byte for byte.
    friend bool operator==(const URL& a, const URL& b) { return a._text == b._text; }
    /// URLs differ when their texts do.
    friend bool operator!=(const URL& a, const URL& b) { return !(a == b); }

private:
    friend struct detail::URLAccess;
    static constexpr std::size_t kNone = std::string::npos;

    URL() = default;

    std::string _text;
    /// Offsets into _text; kNone where the part is missing.
    std::size_t _userInfoBegin = kNone;  ///< first byte of the user information
    std::size_t _userInfoEnd = kNone;    ///< the "@" after it
    std::size_t _queryMark = kNone;      ///< the "?" that begins the query
    std::size_t _fragmentMark = kNone;   ///< the "#" that begins the fragment
    std::size_t _schemeEnd = kNone;      ///< the ":" after the scheme
    std::size_t _hostBegin = kNone;      ///< the host, brackets of an IP literal included
    std::size_t _hostEnd = kNone;
    std::size_t _portBegin = kNone;  ///< the digits after the host's ":"
    std::size_t _portEnd = kNone;
};

/// An HTTP request: URL, method, header fields and body. A plain value: copies are
/// independent of each other.
class TQOAUTH_API URLRequest {
public:
    /// No URL, method "GET", no header fields, no body.
    URLRequest() = default;
    /// A GET request for `url` (std::nullopt: no URL), without header fields or body.
    explicit URLRequest(std::optional<URL> url) : _url(std::move(url)) {}

    /// The URL; std::nullopt when the request has none.
    [[nodiscard]] const std::optional<URL>& url() const { return _url; }
    /// Replaces the URL; std::nullopt removes it.
    void setURL(std::optional<URL> url) { _url = std::move(url); }

    /// The method as set; the signer compares it case-sensitively ("get" is not "GET").
    [[nodiscard]] const std::string& method() const { return _method; }
    /// Replaces the method; any text is kept as given, also an empty one.
    void setMethod(std::string method) { _method = std::move(method); }

    /// The value of the header field named `name` (ASCII letters match without regard to
    /// case), or std::nullopt when there is none.
    [[nodiscard]] Text headerField(std::string_view name) const;

    /// Sets the field named `name`: an existing field of that name (in any case) takes the new
    /// value in its place, otherwise the field is appended. std::nullopt removes the field.
    /// The order of the other fields is kept. Finding the field takes O(log n) for n fields;
    /// removing one also renumbers the fields after it.
    void setHeaderField(std::string_view name, Text value);
    /// As above; a null pointer removes the field.
    void setHeaderField(std::string_view name, const char* value) {
        setHeaderField(name, textFromCString(value));
    }

    /// The number of header fields.
    [[nodiscard]] std::size_t headerFieldCount() const { return _headerFields.size(); }

    /// Every field as (name, value), in the order first set.
    [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& headerFields() const {
        return _headerFields;
    }

    /// The body bytes; std::nullopt when there is no body, which differs from an empty body.
    [[nodiscard]] const Data& body() const { return _body; }
    /// Replaces the body; std::nullopt removes it.
    void setBody(Data body) { _body = std::move(body); }
    /// Moves the body out, leaving the request without one (std::nullopt).
    [[nodiscard]] Data takeBody() { return std::exchange(_body, std::nullopt); }

    /// Requests are equal when URL, method, header fields (names as written, in order) and
    /// body are.
    friend bool operator==(const URLRequest& a, const URLRequest& b) {
        return a._url == b._url && a._method == b._method && a._headerFields == b._headerFields &&
               a._body == b._body;
    }
    /// Requests differ when any of their parts do.
    friend bool operator!=(const URLRequest& a, const URLRequest& b) { return !(a == b); }

private:
    /// Orders header names by their bytes with ASCII letters folded to lower case.
    struct NameLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const {
            const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
            for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
                const char x = lower(a[i]);
                const char y = lower(b[i]);
                if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            }
            return a.size() < b.size();
        }
    };
    [[nodiscard]] TQOAUTH_HIDDEN std::size_t fieldPosition(std::string_view name) const;
    TQOAUTH_HIDDEN void removeField(std::size_t position);

    std::optional<URL> _url;
    std::string _method = "GET";
    std::vector<std::pair<std::string, std::string>> _headerFields;
    /// Each field's position by name once the request has more fields than a linear search
    /// handles well; empty (and unused) below that.
    std::map<std::string, std::size_t, NameLess> _fieldIndex;
    Data _body;
};

}  // namespace tqoauth

#endif  // TQOAUTH_URLREQUEST_H
