// The "dc" values of a distinguished name, shared by the domain-name and
// domain-component readers.
#pragma once

#include <string>
#include <vector>

namespace zelk::ldap {

// The values of every RDN whose attribute is "dc" (any ASCII case), in
// order. false with the error state set: 0x0200, 0x4000 for a DN without
// RDNs or without a "dc" RDN, or the code of an RDN that does not split.
bool DnDcValues(const char *szDN, std::vector<std::string> &values);

// The text lower-cased into the caller's buffer. 0; -1 with 0xBF00 when it
// does not fit (it is never cut).
int CopyDomainText(const std::string &text, char *szBuf, int cbBuf);

}  // namespace zelk::ldap
