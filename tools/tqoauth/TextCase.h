// ASCII case-insensitive comparison for the command's protocol texts, independent of locale:
// the library's own header-only helpers.
#ifndef TQOAUTH_TOOLS_TEXTCASE_H
#define TQOAUTH_TOOLS_TEXTCASE_H

#include "primitives/Ascii.h"

namespace tqoauth::cli {

using detail::equalsIgnoringAsciiCase;

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_TEXTCASE_H
