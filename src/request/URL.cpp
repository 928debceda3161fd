#include <tqoauth/URLRequest.h>

#include <uriparser/Uri.h>

#include "request/URLAccess.h"

namespace tqoauth {
namespace {

// Frees uriparser's parse tree however the parse ends.
class ParsedURI {
public:
    ParsedURI() = default;
    ~ParsedURI() { uriFreeUriMembersA(&uri); }
    ParsedURI(const ParsedURI&) = delete;
    ParsedURI& operator=(const ParsedURI&) = delete;
    UriUriA uri{};
};

}  // namespace

std::optional<URL> URL::parse(TextView text) {
    if (!text) return std::nullopt;
    URL url;
    url._text.assign(text->data(), text->size());
    const char* const begin = url._text.data();
    const char* const end = begin + url._text.size();

    // The explicit end makes uriparser read the whole text, so an embedded NUL is rejected
    // instead of silently ending the URL.
    ParsedURI parsed;
    const char* errorPosition = nullptr;
    if (uriParseSingleUriExA(&parsed.uri, begin, end, &errorPosition) != URI_SUCCESS) {
        return std::nullopt;
    }
    const UriUriA& uri = parsed.uri;
    const auto offset = [begin](const char* position) {
        return static_cast<std::size_t>(position - begin);
    };
    // uriparser sets a range's first pointer for every part that is present, empty or not. A
    // non-empty range lies in the text; an empty one may point at a constant of uriparser's
    // own instead (an empty host does), so empty parts are placed by the text around them.
    const auto inText = [begin, end](const UriTextRangeA& range) {
        return range.first >= begin && range.afterLast <= end && range.first <= range.afterLast;
    };
    const std::string_view whole = url._text;
    if (uri.scheme.first != nullptr && inText(uri.scheme))
        url._schemeEnd = offset(uri.scheme.afterLast);
    // "//" begins the authority, after the scheme's ":" or at the start of the text.
    const std::size_t authorityStart = (url._schemeEnd == kNone ? 0 : url._schemeEnd + 1) + 2;
    if (uri.userInfo.first != nullptr) {
        if (inText(uri.userInfo)) {
            url._userInfoBegin = offset(uri.userInfo.first);
            url._userInfoEnd = offset(uri.userInfo.afterLast);
        } else {
            url._userInfoBegin = url._userInfoEnd = authorityStart;
        }
    }
    if (uri.hostText.first != nullptr) {
        if (inText(uri.hostText)) {
            const bool bracketed =
                uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
            url._hostBegin = offset(uri.hostText.first) - (bracketed ? 1 : 0);
            url._hostEnd = offset(uri.hostText.afterLast) + (bracketed ? 1 : 0);
        } else {
            url._hostBegin = url._hostEnd =
                url._userInfoEnd != kNone ? url._userInfoEnd + 1 : authorityStart;
        }
    }
    if (uri.portText.first != nullptr) {
        if (inText(uri.portText)) {
            url._portBegin = offset(uri.portText.first);
            url._portEnd = offset(uri.portText.afterLast);
        } else if (url._hostEnd != kNone) {
            url._portBegin = url._portEnd = url._hostEnd + 1;
        }
    }
    // No "?" or "#" can stand before the query or fragment of a URI reference.
    if (uri.query.first != nullptr) {
        url._queryMark = inText(uri.query) ? offset(uri.query.first) - 1 : whole.find('?');
    }
    if (uri.fragment.first != nullptr) {
        url._fragmentMark = inText(uri.fragment) ? offset(uri.fragment.first) - 1 : whole.find('#');
    }
    return url;
}

Text URL::query() const {
    const auto query = detail::URLAccess::query(*this);
    if (!query) return std::nullopt;
    return std::string(*query);
}

Text URL::fragment() const {
    if (_fragmentMark == kNone) return std::nullopt;
    return _text.substr(_fragmentMark + 1);
}

Text URL::user() const {
    if (_userInfoBegin == kNone) return std::nullopt;
    const std::string_view userInfo =
        std::string_view(_text).substr(_userInfoBegin, _userInfoEnd - _userInfoBegin);
    return std::string(userInfo.substr(0, userInfo.find(':')));
}

Text URL::password() const {
    if (_userInfoBegin == kNone) return std::nullopt;
    const std::string_view userInfo =
        std::string_view(_text).substr(_userInfoBegin, _userInfoEnd - _userInfoBegin);
    const std::size_t colon = userInfo.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::string(userInfo.substr(colon + 1));
}

std::optional<URL> URL::withoutUserInfo() const {
    if (_userInfoBegin == kNone) return *this;
    std::string text = _text;
    text.erase(_userInfoBegin, _userInfoEnd + 1 - _userInfoBegin);
    return parse(text);
}

}  // namespace tqoauth
