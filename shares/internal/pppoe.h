// The forms the PPPoE settings take in their two files. "pppoe.conf" is read
// by shell scripts and "pap-secrets" by the PPP daemon, so what reaches them
// is held to forms neither can misread.
#pragma once

#include <string>
#include <string_view>

namespace ylib::pppoe {

// Letters, digits and "@._-+#%:/" only: nothing a shell reading
// "USER=<value>" would expand or split, and no blank or "*" that would move
// the fields of a secrets line.
bool UserSafe(std::string_view user);
// No CR, LF or NUL, and not beginning with "@" (the PPP daemon would read the
// rest as a file name).
bool PasswordSafe(std::string_view password);

// A backslash before every "#", as both files hold the user, and back.
std::string EscapeUser(std::string_view user);
std::string UnescapeUser(std::string_view escaped);

// Appends the password as one double-quoted word, backslash and quote
// escaped (into the caller's buffer, which the caller wipes).
void AppendQuotedPassword(std::string &out, std::string_view password);
// The secret field of a line after its "*": a quoted word unquoted, an older
// unquoted secret taken as it stands (trimmed).
std::string SecretField(std::string_view field);

// Blanks and tabs off both ends.
std::string_view Trim(std::string_view text);

} // namespace ylib::pppoe
