// Writing a file so that it appears whole or not at all: the content goes
// into a new temporary file beside it, which is renamed onto the path at the
// end.
#pragma once

#include <functional>
#include <string>

namespace stainimport {

// Calls `write` with the path of a new temporary file in the directory of
// `path` (created empty, with the permissions of a new file), then renames it
// to `path`, replacing a regular file of that name. False, and nothing left
// behind, when `path` names something other than a regular file, the
// temporary file cannot be made, `write` returns false or the rename fails.
// A stop signal (SIGINT, SIGQUIT, SIGTERM, SIGHUP) during the write removes
// the temporary file before the process ends as the signal has it.
bool writeReplacing(const std::string& path, const std::function<bool(const std::string&)>& write);

} // namespace stainimport
