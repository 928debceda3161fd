#include "signing/Timestamp.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace tqoauth::detail {

std::int64_t wholeSeconds(Date date) {
    if (std::isnan(date)) return 0;
    // 2^63 is exactly representable as a double; every double below it converts safely.
    constexpr Date kTwoToThe63 = 9223372036854775808.0;
    if (date >= kTwoToThe63) return std::numeric_limits<std::int64_t>::max();
    if (date <= -kTwoToThe63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(date);
}

std::string timestampText(std::optional<Date> date) {
    // Whole seconds are all a timestamp takes: time() reads them without the clock's finer
    // parts, several times faster than clock_gettime where the system maps it. This file's
    // time_t is 64 bits wide also in 32-bit builds (_TIME_BITS=64), which the C++ runtime's
    // system_clock may not be.
    return std::to_string(date ? wholeSeconds(*date)
                               : static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace tqoauth::detail
