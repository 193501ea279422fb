// The sentence left for the user in the message file after a refusal.
#pragma once

namespace updt {

// Sets "extramsg" of the message file to the text (other keys of the file
// stay); 1, or -1 with the library's error state set.
int SetUserMessage(const char *szText);

} // namespace updt
