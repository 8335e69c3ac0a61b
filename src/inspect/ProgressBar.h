#pragma once
// A progress bar on a terminal stream for long work: "\r<label> [#####.....] 45%",
// redrawn only when the shown percentage changes, ended by a line break.
// A bar built disabled draws nothing (output that is not a terminal).
#include <cstddef>
#include <ostream>
#include <string>

namespace inspect {

class ProgressBar {
public:
    ProgressBar(std::ostream& stream, bool enabled, std::string label)
        : out(stream), on(enabled), text(std::move(label)) {}
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(size_t done, size_t total);
    void finish();

private:
    std::ostream& out;
    bool on;
    std::string text;
    int shown = -1;
};

}  // namespace inspect
