/*
 * Cuts the text at its first CR or LF, so only the first line stays. Without either, strcspn gives
 * the index of the terminator and nothing changes.
 */
#include <cstring>

#include "updt_steps.h"

extern "C" void UPDTStrChomp(char *szText)
{
    if (szText == nullptr) return;
    szText[std::strcspn(szText, "\r\n")] = '\0';
}
