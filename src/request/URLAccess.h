// Views into a URL's text for the signing code, which must not copy pieces of large URLs.
#ifndef TQOAUTH_SRC_REQUEST_URLACCESS_H
#define TQOAUTH_SRC_REQUEST_URLACCESS_H

#include <tqoauth/URLRequest.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace tqoauth::detail {

struct URLAccess {
    // The query as written, or std::nullopt without one.
    static std::optional<std::string_view> query(const URL& url) {
        if (url._queryMark == URL::kNone) return std::nullopt;
        const std::size_t end =
            url._fragmentMark == URL::kNone ? url._text.size() : url._fragmentMark;
        return std::string_view(url._text).substr(url._queryMark + 1, end - url._queryMark - 1);
    }

    // The text before the "?" that begins the query or, without a query, before the "#" that
    // begins the fragment.
    static std::string_view withoutQueryAndFragment(const URL& url) {
        const std::size_t end = url._queryMark != URL::kNone      ? url._queryMark
                                : url._fragmentMark != URL::kNone ? url._fragmentMark
                                                                  : url._text.size();
        return std::string_view(url._text).substr(0, end);
    }

    // Where the fragment's "#" stands, or the end of the text without a fragment.
    static std::size_t fragmentMarkOrEnd(const URL& url) {
        return url._fragmentMark == URL::kNone ? url._text.size() : url._fragmentMark;
    }

    static bool hasUserInfo(const URL& url) { return url._userInfoBegin != URL::kNone; }

    // Whether the URL is absolute with a host that is not empty, as a base string URI needs.
    static bool hasSchemeAndHost(const URL& url) {
        return url._schemeEnd != URL::kNone && url._hostBegin != URL::kNone &&
               url._hostEnd > url._hostBegin;
    }

    // The parts of an absolute URL with an authority, as written; std::nullopt for other
    // URLs. A port without digits ("http://h:/") is the empty text.
    struct AuthorityParts {
        std::string_view scheme;
        std::string_view host;  // with the brackets of an IP literal
        std::optional<std::string_view> port;
        std::string_view path;  // up to the query or fragment
    };
    static std::optional<AuthorityParts> authorityParts(const URL& url) {
        if (url._schemeEnd == URL::kNone || url._hostBegin == URL::kNone) return std::nullopt;
        const std::string_view text = url._text;
        AuthorityParts parts;
        parts.scheme = text.substr(0, url._schemeEnd);
        parts.host = text.substr(url._hostBegin, url._hostEnd - url._hostBegin);
        std::size_t authorityEnd = url._hostEnd;
        if (url._portBegin != URL::kNone) {
            parts.port = text.substr(url._portBegin, url._portEnd - url._portBegin);
            authorityEnd = url._portEnd;
        }
        const std::string_view beforeQuery = withoutQueryAndFragment(url);
        parts.path = beforeQuery.substr(std::min(authorityEnd, beforeQuery.size()));
        return parts;
    }
};

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_REQUEST_URLACCESS_H
