/*
 * Redraws the bar in place after a carriage return and ends it with one line break.
 */
#include "inspect/ProgressBar.h"

namespace inspect {

void ProgressBar::update(size_t done, size_t total)
{
    if (!on || total == 0)
        return;
    int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
    if (percent == shown)
        return;
    shown = percent;
    constexpr int width = 40;
    // At 45%, 45 * 40 / 100 gives 18 '#' and 22 '.'.
    int filled = percent * width / 100;
    out << '\r' << text << " [" << std::string(size_t(filled), '#') << std::string(size_t(width - filled), '.')
        << "] " << percent << '%' << std::flush;
}

void ProgressBar::finish()
{
    if (on && shown >= 0)
        out << '\n' << std::flush;
    // Resetting to -1 makes a second finish, such as the destructor's, print nothing.
    shown = -1;
}

}  // namespace inspect
