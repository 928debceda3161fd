/*
 * Percent-encodes optional text into a new string; absent text stays absent instead of becoming
 * empty.
 */
#include <tqoauth/TQURLEncode.h>

#include "primitives/PercentEncoding.h"

namespace tqoauth {

Text urlEncodedString(TextView text) {
    if (!text) return std::nullopt;
    std::string encoded;
    detail::appendPercentEncoded(encoded, *text);
    return encoded;
}

}  // namespace tqoauth
