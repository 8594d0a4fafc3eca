#pragma once
// The two other forms of the server's log besides the terminal's: one JSON
// object per line for log collectors, with the fields of log/context.h, and
// the plain line for the journal, prefixed with the level as its syslog
// priority ("<3>", sd-daemon(3)) so that journalctl filters by it.

#include <spdlog/formatter.h>

#include <memory>
#include <string>

namespace server::net {

std::unique_ptr<spdlog::formatter> JsonFormatter();
std::unique_ptr<spdlog::formatter> JournalFormatter();

// Whether stderr is the journal's stream (systemd sets JOURNAL_STREAM to
// its device and inode).
bool StderrIsJournal();

// Sets the process's logger: to stderr, in `format` ("plain" or "json"),
// plain with priorities when stderr is the journal.
void SetUpLog(const std::string& format, const std::string& level);

}  // namespace server::net
