// The engine's name, version and authors, as both protocols print them.
#pragma once

#include <string>

namespace tarvolen {

// "Tarvolen <version>" followed by " by " (start-up) or "\nid author " (uci reply) and the authors.
std::string engineIdentity(bool forUciReply);
// The version digits (day, month, two-digit year) of a build date such as "Apr 12 2017".
std::string versionFromDate(const std::string& buildDate);

}  // namespace tarvolen
