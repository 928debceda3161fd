// Reading optional texts where an absent value is written as the empty text.
#ifndef TQOAUTH_SRC_PRIMITIVES_OPTIONALTEXT_H
#define TQOAUTH_SRC_PRIMITIVES_OPTIONALTEXT_H

#include <tqoauth/Types.h>

#include <string_view>

namespace tqoauth::detail {

// A view of the text, or of "" when it is absent. Unlike Text::value_or(""), which returns a
// temporary copy, the view stays valid as long as `text` does.
inline std::string_view viewOrEmpty(const Text& text) {
    return text ? std::string_view(*text) : std::string_view();
}

}  // namespace tqoauth::detail

#endif  // TQOAUTH_SRC_PRIMITIVES_OPTIONALTEXT_H
