// Removing what is left of an account whose ids can no longer be read.
#pragma once

namespace updt::steps {

// Finds the first line of the file that begins with the text (the line
// matching flags add to that) and removes every line equal to it; a failed
// removal is logged with the name. Only the line's head is compared: a
// text found inside another account's line ("xbob:x:1022:" holds
// "bob:x:1022:") never removes that line. true when a line was removed.
bool RemoveLineHolding(const char *szFile, const char *szText, const char *szName,
                       int extraFlags = 0);

}  // namespace updt::steps
