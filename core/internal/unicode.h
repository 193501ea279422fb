// Process-wide Unicode state and the working steps shared by the Unicode
// operations.
#pragma once

#include <cstdlib>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/ucol.h>

#include "ylib_unicode.h"

namespace ylib::unicode {

// Lives as long as the process: the collator and the converters are opened
// on first use and never closed; a failed open is not kept.
struct State {
    char locale[32] = "";       // collation and case-mapping locale
    bool localeValid = false;   // the locale was found in the allowed list
    UCollator *collator = nullptr;
    UConverter *converters[YLIB_CP_CONVERTERS] = {};
};
State &GetState();

// ICU name of converter idx (0 to 35).
const char *ConverterName(int idx);

// Heap buffers that ICU results are written into (the upper-casing step may
// realloc them, so they come from malloc).
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using UBuffer = std::unique_ptr<UChar, FreeDeleter>;
using CBuffer = std::unique_ptr<char, FreeDeleter>;

// A UTF-8 text in UTF-16 (zero-terminated) and its length in units.
struct Utf16 {
    UBuffer text;
    int length = 0;
};

// The common conversion step: a UTF-8 text of n bytes into a block of
// 2n + 1 units. false with 0x0200 (memory), 0x8000 (ICU) or 0x0D00 (a text too
// long for ICU's lengths).
bool ToUtf16(const char *szText, Utf16 *out);

// Upper-cases a UTF-16 text into a new block of 2u + 1 units through
// YLIBCUnicodeUTF16StrUpper. false with the error state set.
bool UpperUtf16(const Utf16 &src, Utf16 *out);

// The output-buffer check of the operations that return a text: a size below
// 0, or above 0 with no buffer, is refused.
bool OutputArgsOk(const char *szOut, int cbOut);

// Copies the text (with its zero) only when it is shorter than cbOut, else
// leaves an empty text; returns len.
int PutOutput(const char *text, int len, char *szOut, int cbOut);

// Makes ICU look for the system's own converter tables (see icu_data.cpp).
void UseSystemConverterTables();

} // namespace ylib::unicode
