// Text from the user or a server, made safe to echo on a terminal: the library's own
// header-only helper.
#ifndef TQOAUTH_TOOLS_PRINTABLE_H
#define TQOAUTH_TOOLS_PRINTABLE_H

#include "primitives/Printable.h"

namespace tqoauth::cli {

using detail::printable;

}  // namespace tqoauth::cli

#endif  // TQOAUTH_TOOLS_PRINTABLE_H
