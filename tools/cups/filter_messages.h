// SPDX-License-Identifier: Apache-2.0
// A CUPS filter's messages: lines on standard error that the scheduler
// reads, each led by its kind. "DEBUG:" goes to the error log, "INFO:" and
// "WARNING:" become the printer's state message, "ERROR:" says why the job
// failed, and "PAGE: n c" counts page n, printed c times, for accounting.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qzout {

class FilterMessages {
public:
    // Receives each whole line, prefix included, without its newline.
    using LineSink = std::function<void(const std::string &line)>;

    explicit FilterMessages(LineSink sink) : sink_(std::move(sink)) {}

    // A text of several lines becomes one message line per line, each led
    // by the prefix, so that none is taken for a message of another kind.
    void Debug(std::string_view text) const { Send("DEBUG: ", text); }
    void Info(std::string_view text) const { Send("INFO: ", text); }
    void Warning(std::string_view text) const { Send("WARNING: ", text); }
    void Error(std::string_view text) const { Send("ERROR: ", text); }
    // "PAGE: number copies".
    void Page(int number, int copies) const;

private:
    void Send(std::string_view prefix, std::string_view text) const;

    LineSink sink_;
};

}  // namespace qzout
